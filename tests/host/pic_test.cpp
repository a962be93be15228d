/*
 * Sets the interrupt controller's request, in-service and mask registers, directly or through
 * ports 20h and 21h, and checks which IRQ wins. The lowest unmasked number has priority.
 * Acknowledging moves its bit from irr to isr, where it holds back lower priorities until an
 * end-of-interrupt command clears it.
 */
#include <gtest/gtest.h>

#include "host/pic.h"

namespace zolta::host {
namespace {

TEST(Pic, AcknowledgeTakesHighestPriorityAndBlocksLowerUntilEoi) {
  Pic pic;
  // IRQ 0 and IRQ 2 both ask. IRQ 0 wins, and its vector is the base 08h plus 0.
  pic.irr = 0x05;
  EXPECT_TRUE(pic.irq_pending());
  EXPECT_EQ(pic.irq_acknowledge(), 0x08);
  EXPECT_EQ(pic.irr, 0x04);
  EXPECT_EQ(pic.isr, 0x01);
  // IRQ 2 waits behind IRQ 0 in service: a second acknowledge is the spurious IRQ 7.
  EXPECT_FALSE(pic.irq_pending());
  EXPECT_EQ(pic.irq_acknowledge(), 0x0F);
  EXPECT_EQ(pic.irr, 0x04);
  EXPECT_EQ(pic.isr, 0x01);
  pic.out8(0x20, 0x20);
  EXPECT_EQ(pic.isr, 0x00);
  EXPECT_EQ(pic.next_irq(), 2);
  EXPECT_EQ(pic.irq_acknowledge(), 0x0A);
}

TEST(Pic, InServiceLevelBlocksOnlyLowerPriorities) {
  Pic pic;
  pic.isr = 0x04;
  pic.irr = 0x08;
  EXPECT_FALSE(pic.irq_pending());
  // Levels 1 and 3 now ask while 2 is in service: 1 outranks it, 3 still waits.
  pic.irr = 0x0A;
  EXPECT_TRUE(pic.irq_pending());
  EXPECT_EQ(pic.next_irq(), 1);
}

TEST(Pic, MaskHidesALevelButNotTheOthers) {
  Pic pic;
  pic.out8(0x21, 0x01);
  pic.irr = 0x03;
  EXPECT_EQ(pic.next_irq(), 1);
  pic.irr = 0x01;
  EXPECT_FALSE(pic.irq_pending());
  EXPECT_EQ(pic.in8(0x21), 0x01);
}

TEST(Pic, NothingPendingGivesSpuriousVectorAndChangesNothing) {
  Pic pic;
  pic.imr = 0x01;
  pic.irr = 0x01;
  // The spurious vector is base 08h + 7. No isr bit is set for it, and the masked request stays
  // for later.
  EXPECT_EQ(pic.irq_acknowledge(), 0x0F);
  EXPECT_EQ(pic.irr, 0x01);
  EXPECT_EQ(pic.isr, 0x00);
  EXPECT_EQ(pic.next_irq(), -1);
}

TEST(Pic, InitialisationSequence) {
  Pic pic;
  // Every register starts with a value that differs from its reset state, so that a missed clear
  // shows.
  pic.irr = 0x10;
  pic.isr = 0x02;
  pic.imr = 0x55;
  pic.read_isr = true;
  // Bit 0 of 11h announces ICW4, so two data bytes follow at port 21h: the vector base, then ICW4.
  // Only then does that port mean the mask again.
  pic.out8(0x20, 0x11);
  EXPECT_EQ(pic.init_step, 2u);
  pic.out8(0x21, 0x08);
  EXPECT_EQ(pic.init_step, 3u);
  pic.out8(0x21, 0x01);
  EXPECT_EQ(pic.init_step, 0u);
  EXPECT_EQ(pic.isr, 0x00);
  EXPECT_EQ(pic.imr, 0x00);
  EXPECT_EQ(pic.irr, 0x10);  // requests survive
  EXPECT_FALSE(pic.read_isr);
  pic.out8(0x21, 0xFC);
  EXPECT_EQ(pic.vector_base, 0x08);
  EXPECT_EQ(pic.imr, 0xFC);

  // Without ICW4 the next data byte after ICW2 is already the mask; ICW2's low bits drop.
  pic.out8(0x20, 0x10);
  pic.out8(0x21, 0x75);
  EXPECT_EQ(pic.vector_base, 0x70);
  pic.out8(0x21, 0xAA);
  EXPECT_EQ(pic.imr, 0xAA);
}

TEST(Pic, EndOfInterruptCommands) {
  struct Case {
    uint8_t isr;
    uint8_t command;
    uint8_t after;
  };
  // An isr of 0Ah has levels 1 and 3 in service.
  const Case cases[] = {
      {0x0A, 0x20, 0x08},  // non-specific: lowest set bit
      {0x0A, 0x63, 0x02},  // specific EOI of level 3
      {0x0A, 0x61, 0x08},
      {0x0A, 0xE3, 0x0A},  // rotation commands are ignored
      {0x0A, 0xC0, 0x0A},
      {0x00, 0x20, 0x00},
  };
  for (const Case& c : cases) {
    Pic pic;
    pic.isr = c.isr;
    pic.out8(0x20, c.command);
    EXPECT_EQ(pic.isr, c.after) << "command " << int(c.command);
  }
}

TEST(Pic, Ocw3SelectsTheRegisterReadAtPort20) {
  Pic pic;
  pic.irr = 0x21;
  pic.isr = 0x01;
  // Before any selection, port 20h reads irr.
  EXPECT_EQ(pic.in8(0x20), 0x21);
  pic.out8(0x20, 0x0B);
  EXPECT_EQ(pic.in8(0x20), 0x01);
  pic.out8(0x20, 0x08);  // bit 1 clear: no change
  EXPECT_EQ(pic.in8(0x20), 0x01);
  pic.out8(0x20, 0x0A);
  EXPECT_EQ(pic.in8(0x20), 0x21);
}

}  // namespace
}  // namespace zolta::host
