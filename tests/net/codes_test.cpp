#include <gtest/gtest.h>

#include <random>

#include "net/direct_code.h"
#include "net/invite.h"
#include "net/room_code.h"

namespace zolta::net {
namespace {

constexpr uint32_t kHome = 0xC0A80114;  // 192.168.1.20

TEST(NetDirectCodes, EncodeKnownCodes) {
  struct Case {
    DirectCode code;
    const char* text;
  };
  const Case cases[] = {
      {{kHome, 26989, 12345}, "G2P2-2KA2-E3TE"},                // short form
      {{kHome, 26990, 12345}, "Q2P2-2KAU-DG22-E3TX"},           // another port: long form
      {{kHome, 26989, (1u << 21) + 5}, "Q2P2-2KAU-DF42-227W"},  // secret too big for the short form
      {{0xCB007105, 40000, (1u << 25) - 1}, "QD23-SJD9-42ZZ-ZZZC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code.encode(), c.text);
    const auto back = DirectCode::decode(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(*back, c.code);
  }
  EXPECT_EQ((DirectCode{kHome, 26989, 0}.key()), "code:0");
  EXPECT_EQ((DirectCode{kHome, 26989, 12345}.key()), "code:12345");
}

TEST(NetDirectCodes, MakeChoosesTheFormByPort) {
  std::mt19937_64 engine(7);
  for (int i = 0; i < 200; ++i) {
    const DirectCode short_code = DirectCode::make(kHome, 26989, engine);
    EXPECT_LT(short_code.secret, 1u << 21);
    EXPECT_EQ(short_code.encode().size(), 14u);
    const DirectCode long_code = DirectCode::make(kHome, 26990, engine);
    EXPECT_LT(long_code.secret, 1u << 25);
    const std::string text = long_code.encode();
    EXPECT_EQ(text.size(), 19u);
    EXPECT_EQ(DirectCode::decode(text), long_code);
    EXPECT_EQ(DirectCode::decode(short_code.encode()), short_code);
  }
}

TEST(NetDirectCodes, DecodeReadsWhatPlayersType) {
  for (const char* typed :
       {"g2p2-2ka2-e3te", "G2P2 2KA2 E3TE", "G2P2_2KA2_E3TE", "G2P22KA2E3TE", " g2p2\t2ka2-e3te "}) {
    const auto code = DirectCode::decode(typed);
    ASSERT_TRUE(code) << typed;
    EXPECT_EQ(code->encode(), "G2P2-2KA2-E3TE");
  }
}

TEST(NetDirectCodes, DecodeRefuses) {
  const char* refused[] = {
      "G2P2-2KA2-E3TE-2",     // 13 symbols
      "G2P2-2KA2-E3TF",       // one symbol changed: check mismatch
      "G2P2-2KA3-E3TE",       // likewise inside the data
      "Q2P2-2KA2-E3TV",       // 12 symbols with the long form's tag (check right)
      "G2P2-2KAU-DG22-E3TG",  // 16 symbols with the short form's tag (check right)
      "G2P2-2KA2-E3TO",       // O and 1 are not symbols
      "G2P2-1KA2-E3TE",
      "G2P2.2KA2.E3TE",  // full stop or slash
      "G2P2/2KA2/E3TE",
      "JC22-2242-2222-2295",  // port 0
      "A222-2242-229Y",       // 0.0.0.1: 0.0.0.0/8 dials this computer
      "H222-2242-229J",       // 224.0.0.1: multicast
      "HZZZ-ZZY2-229W",       // 255.255.255.255
      "",
  };
  for (const char* text : refused) EXPECT_FALSE(DirectCode::decode(text)) << text;
  EXPECT_TRUE(DirectCode::decode("A322-2222-2293"));  // 1.0.0.0
  EXPECT_TRUE(DirectCode::decode("GZZZ-ZZY2-229Y"));  // 223.255.255.255
  EXPECT_TRUE(DirectCode::decode("HJ22-2222-2296"));  // 240.0.0.0
}

TEST(NetRoomCodes, NormalizeAndFormat) {
  for (const char* typed : {"ZOLTA-4KQ7", "zolta 4kq7", "4kq7", "4-K-Q-7", "ZOLTA4KQ7", "zolta_4KQ7"}) {
    EXPECT_EQ(normalize_room_code(typed), "4KQ7") << typed;
  }
  for (const char* typed : {"4KQ", "4KQ7X", "ZOLTA-", "ZOLTA-4KO7", "ZOLTA-4KQ7!", "ZOLTA-4K17", ""}) {
    EXPECT_FALSE(normalize_room_code(typed)) << typed;
  }
  EXPECT_EQ(format_room_code("4KQ7"), "ZOLTA-4KQ7");
}

TEST(NetInvites, ParseFindsTheInvite) {
  const Invite room{Invite::Kind::room, "ZOLTA-4KQ7"};
  const Invite direct{Invite::Kind::direct, "G2P2-2KA2-E3TE"};
  struct Case {
    const char* text;
    std::optional<Invite> invite;
  };
  const Case cases[] = {
      {"ZOLTA-4KQ7", room},
      {"ZOLTA-4KQ7.", room},
      {"4KQ7", room},                     // a bare room code typed alone
      {"join me with 4KQ7 tonight", {}},  // but never inside a sentence
      {"join me with zolta-4kq7 tonight", room},
      {"Race me: https://rooms.example/join/ZOLTA-4KQ7? It's quick.", room},
      {"<https://rooms.example/join/4kq7?from=chat#top>", room},
      {"ZOLTA2026://DIRECT/g2p2-2ka2-e3te", direct},
      {"zolta2026:join/ZOLTA-4KQ7", room},  // no slashes after the scheme
      {"(zolta2026://join/4KQ7)", room},
      {"https://rooms.example/join/ZOLTA-4KO7", {}},  // malformed code in a link
      {"https://rooms.example/join/ZOLTA-4KO7 or ZOLTA-4KQ7", room},
      {"G2P2 2KA2 E3TE", direct},  // spaces instead of hyphens: the whole text first
      {"code: G2P2-2KA2-E3TE!", direct},
      {"https://rooms.example/rejoin/ZOLTA-4KQ7", {}},  // "join/" not after a slash
      {"https://rooms.example/direct/G2P2-2KA2-E3TE/", direct},
      {"https://rooms.example/", {}},
      {"", {}},
      {"  \t\n", {}},
      {"hello world", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_invite(c.text), c.invite) << c.text;
}

TEST(NetInvites, LinksRoundTrip) {
  const Invite room{Invite::Kind::room, "ZOLTA-4KQ7"};
  const Invite direct{Invite::Kind::direct, "G2P2-2KA2-E3TE"};
  EXPECT_EQ(invite_link("wss://rooms.example/zolta", room), "https://rooms.example/zolta/join/ZOLTA-4KQ7");
  EXPECT_EQ(invite_link("WS://rooms.example//", direct), "http://rooms.example/direct/G2P2-2KA2-E3TE");
  EXPECT_EQ(invite_link("https://rooms.example", room), "https://rooms.example/join/ZOLTA-4KQ7");
  EXPECT_EQ(invite_link("", direct), "G2P2-2KA2-E3TE");
  EXPECT_EQ(app_link(direct), "zolta2026://direct/G2P2-2KA2-E3TE");
  EXPECT_EQ(app_link(room), "zolta2026://join/ZOLTA-4KQ7");
  for (const Invite& invite : {room, direct}) {
    EXPECT_EQ(parse_invite(app_link(invite)), invite);
    EXPECT_EQ(parse_invite(invite_link("wss://rooms.example", invite)), invite);
  }
  // A link carries its code as one encoded path piece, whatever the code holds.
  const Invite odd{Invite::Kind::room, "ZOLTA-A B/../x?y#z"};
  EXPECT_EQ(invite_link("https://rooms.example", odd), "https://rooms.example/join/ZOLTA-A%20B%2F..%2Fx%3Fy%23z");
  EXPECT_EQ(app_link(odd), "zolta2026://join/ZOLTA-A%20B%2F..%2Fx%3Fy%23z");
}

// The server a room's web link was made under: its WebSocket address again, wherever
// the link stands in the text; nothing for links that carry no server or no room.
TEST(NetInvites, TheServerAWebLinkNames) {
  const struct {
    const char* text;
    const char* server;
  } cases[] = {
      {"https://rooms.example/zolta/join/ZOLTA-4KQ7", "wss://rooms.example/zolta"},
      {"Race me! (http://10.0.0.1:8080/join/ZOLTA-4KQ7?x=1).", "ws://10.0.0.1:8080"},
      {"wss://rooms.example/join/4KQ7", "wss://rooms.example"},
      {"HTTPS://Rooms.Example/join/zolta-4kq7", "wss://Rooms.Example"},
      {"zolta2026://join/ZOLTA-4KQ7", ""},
      {"ZOLTA-4KQ7", ""},
      {"https://rooms.example/direct/G2P2-2KA2-E3TE", ""},
      {"https://rooms.example/join/ZOLTA-IIII", ""},
      {"ftp://rooms.example/join/ZOLTA-4KQ7", ""},
      {"https://bad host/join/ZOLTA-4KQ7", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(invite_server(c.text), c.server) << c.text;
  EXPECT_EQ(invite_server(invite_link("wss://rooms.example/zolta", Invite{Invite::Kind::room, "ZOLTA-4KQ7"})),
            "wss://rooms.example/zolta");
}

}  // namespace
}  // namespace zolta::net
