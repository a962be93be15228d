// The abstract two-player cable behind an emulated COM port: never blocks and is
// called on the machine's thread; the machine and its UART only borrow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zolta::host {

class SerialLink {
 public:
  SerialLink() = default;
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;
  virtual ~SerialLink() = default;
  virtual void send(std::span<const uint8_t> bytes) = 0;
  virtual size_t receive(std::span<uint8_t> out) = 0;
  virtual bool connected() const = 0;

  // A token that expires when the link is destroyed, so that a borrower (the
  // machine's serial port) can tell a live link from a dangling pointer.
  std::weak_ptr<const void> lifetime() const { return lifetime_; }

 private:
  std::shared_ptr<const void> lifetime_ = std::make_shared<char>(0);
};

}  // namespace zolta::host
