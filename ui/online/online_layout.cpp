// What the online race screen draws each frame: title, the current page, footer.
#include <algorithm>

#include "net/address.h"
#include "net/lan_race.h"
#include "net/online_link.h"
#include "ui/online/online_screen.h"
#include "ui/online/online_setup.h"
#include "ui/text_fit.h"

namespace zolta::ui {
namespace {

constexpr uint32_t kTitle = 0xFFC23C;
constexpr uint32_t kSubtitle = 0xB9BECB;
constexpr uint32_t kLabel = 0xC5CAD6;
constexpr uint32_t kBand = 0x28345A;
constexpr uint32_t kValue = 0xEEF0F4;
constexpr uint32_t kError = 0xFF6464;
constexpr uint32_t kExplain = 0xD6DAE4;
constexpr uint32_t kSuccess = 0x62D96B;
constexpr uint32_t kPlaceholder = 0x5D6475;
constexpr uint32_t kRule = 0x2E3A5C;
constexpr uint32_t kHint = 0x7C8396;

// Which of the two invite texts is shown depends on links_open_game, which the constructor takes
// from register_url_scheme: where this desktop has no handler for such links, the friend is told
// how to use one without clicking it.
constexpr const char* kInviteToClick = "Send your friend this invite link. It's on your clipboard: paste it in a chat.";
constexpr const char* kInviteToPaste =
    "Send your friend this invite link (it's on your clipboard). They paste it in Online race > Join a race, or "
    "start zolta2026 with it.";
// The index is the row number, and the same number picks the help text in kMenuHelp, the height in
// kRowY, the value in draw_menu and the action in row_action. A row that moves or is added has to
// change in all of them.
constexpr const char* kMenuLabels[OnlineScreen::kRows] = {
    "Host a race", "Join a race",   "Host a LAN race", "Join a LAN race",  "Your name",
    "Course",      "Tag and arrow", "Router",          "Internet address", "Back"};

// Rows 4 and 8 serve twice: help_text shows them again while the name or the address is being
// typed.
constexpr const char* kMenuHelp[OnlineScreen::kRows] = {
    "Start a race and send your friend its code (it's copied for you). The race begins as soon as they join, on "
    "your course and with your Driving setting for both of you.",
    "Paste the code your friend sent you.",
    "Race someone on the same network (the same Wi-Fi or router): no code to send, no router to set up. They "
    "choose Join a LAN race.",
    "The races hosted on this network: pick one to join it.",
    "The name your friend sees over your car in the race, and in the list of races on your network.",
    "The course you race on when you host. If you play a map of your own (Map in the launch menu), your friend "
    "races in it too.",
    "In the race: your friend's name over their car, and an arrow on the ground round yours that points at them. "
    "Tab switches them on and off while you race.",
    "To host over the internet, your router must let your friend in. Most open the game's port themselves (UPnP). "
    "If yours doesn't, forward TCP port 26989 to this computer in its settings, choose Forwarded by hand and enter "
    "your internet address.",
    "Your internet address, for a port forwarded by hand (your router's status page shows it, as \"WAN\" or "
    "\"Internet\" address). Not needed when the router opens the port itself.",
    "Back to the launch menu."};

// A two-player race runs the game's own objects in both copies, whatever set is chosen.
constexpr const char* kHostObjects = "Objects: the original's (object sets are one-player only)";

constexpr const char* kCodeHelp =
    "Paste with Ctrl+V, or type the code. With a gamepad: Up/Down change the last letter, Right adds one, Left "
    "removes one.";
constexpr const char* kLanHelp =
    "Races hosted on the same network as this computer (the same Wi-Fi or router). Not listed? Both computers must "
    "be on that network, and the host's firewall must let ZOLTA! 2026 in.";

bool ready(const net::RouteStatus& route) { return route.state == net::RouteState::ready; }
bool failed(const net::RouteStatus& route) { return route.state == net::RouteState::failed; }
// The three states a link doesn't come back from on this page: draw_hosting then shows the state
// text as an error and drops its waiting lines. failed_state in online_screen.cpp tests the same
// three, so a new final state belongs in both.
bool gone(net::LinkState state) {
  return state == net::LinkState::friend_gone || state == net::LinkState::failed || state == net::LinkState::closed;
}

}  // namespace

// Returns the y just below what was drawn, so that blocks can be stacked without knowing how the
// text wrapped: two lines drawn from y 60 return 80. Lines past the limit are left out without a
// mark, so the limit has to suit the longest text at the narrowest canvas.
int OnlineScreen::text_block(Canvas& canvas, int y, const std::string& text, uint32_t colour, int lines) const {
  // cols is below zero on a canvas narrower than its two margins, and a negative number cast to
  // size_t would become a huge width.
  const std::vector<std::string> wrapped = wrap(text, static_cast<size_t>(std::max(0, cols)));
  int drawn = 0;
  for (const std::string& line : wrapped) {
    if (drawn >= lines) break;
    canvas.text(16, y + 10 * drawn, line, colour, 1, false);
    ++drawn;
  }
  return y + 10 * drawn;
}

std::string OnlineScreen::help_text() const {
  switch (page) {
    case Page::menu: return kMenuHelp[selected];
    // The hosting page explains itself in its body. draw still keeps three lines free for help, so
    // the rule above the footer stays in place.
    case Page::hosting: return "";
    case Page::join_code: return kCodeHelp;
    case Page::address_edit: return kMenuHelp[8];
    case Page::name_edit: return std::string(kMenuHelp[4]) + " Up to 16 letters, digits and punctuation.";
    case Page::lan_list: return kLanHelp;
  }
  return "";
}

// Rows 0 to 3 and Back only start something, so they get the \"> \" mark and no value; the others
// are settings, with the label at x 16 and the value at x 160.
void OnlineScreen::draw_menu(Canvas& canvas) const {
  const int w = canvas.width;
  for (int row = 0; row < kRows; ++row) {
    const int y = row_y(row);
    const bool chosen = row == selected;
    if (chosen) canvas.fill_rect(6, y - 3, w - 12, 14, kBand);
    if (row <= 3 || row == kBackRow) {
      canvas.text(16, y, (chosen ? "> " : "  ") + std::string(kMenuLabels[row]), chosen ? kTitle : kValue, 1, false);
      continue;
    }
    canvas.text(16, y, kMenuLabels[row], chosen ? kTitle : kLabel, 1, false);
    std::string value;
    uint32_t colour = kValue;
    switch (row) {
      case 4:
        value = settings_.player_name.empty() ? "Player (Enter to change)" : settings_.player_name;
        colour = settings_.player_name.empty() ? kPlaceholder : kValue;
        break;
      case 5: value = "< " + course_name(settings_.online_course) + " >"; break;
      case 6: value = settings_.player_markers ? "< On >" : "< Off >"; break;
      case 7:
        value = settings_.online_port_forwarded ? "< Port forwarded by hand >" : "< Opens the port itself (UPnP) >";
        break;
      // Only row 8, the internet address, gets here, because Back was drawn and skipped above. Its
      // value matters just when the port is forwarded by hand.
      default:
        if (settings_.online_port_forwarded) {
          // The value starts at x 160 and leaves a margin of 16 on the right, at 8 pixels a
          // character: a canvas 640 wide has room for (640 - 176) / 8 = 58 characters.
          value = settings_.online_address.empty()
                      ? std::string("not set")
                      : fit_left(settings_.online_address, static_cast<size_t>(std::max(0, (w - 176) / 8)));
          // The error colour marks an address that row_action would refuse to host with; both ask
          // net::parse_ipv4.
          colour = net::parse_ipv4(settings_.online_address) ? kValue : kError;
        } else {
          value = "(not needed)";
          colour = kPlaceholder;
        }
        break;
    }
    canvas.text(160, y, value, colour, 1, false);
  }
  // The last row stands at 211 and its band ends at 221, so a message at 231 stays clear of the
  // list.
  text_block(canvas, 231, message, kError, 2);
}

// The first case that fits decides the main code: a LAN-only race, then the invite of a ready
// room, then a direct internet code, then the LAN code when the internet route failed. Each case
// leaves in y where the next block may start, and the state, the course and the other race
// settings follow from there.
void OnlineScreen::draw_hosting(Canvas& canvas, std::string& keys) const {
  const net::OnlineStatus status = link ? link->status() : net::OnlineStatus();
  const bool down = gone(status.state);
  const int code_size = 3;
  // When the link is gone and no route is ready, nothing is drawn above and y stays here, so the
  // reason for the failure moves up to the top of the page.
  int y = 60;
  bool getting_ready_line = false;
  if (hosting_lan) {
    if (ready(status.lan)) {
      const int end = text_block(canvas, 60,
                                 "Hosting on this network as " + net::lan_host_name(settings_.player_name, computer) +
                                     ". Your friend chooses Online race > Join a LAN race and picks you, or types "
                                     "this code (it's on your clipboard):",
                                 kExplain, 3);
      canvas.text(16, end + 4, status.lan.code, kTitle, code_size, true);
      y = end + 34;
    } else if (!down) {
      canvas.text(16, 60, "Getting your race ready...", kExplain, 1, false);
      y = 74;
      getting_ready_line = true;
    }
  } else if (ready(status.room)) {
    // With two lines of text, end is 80: the link goes to 82, the label to 96, the large code to
    // 108 and the note about the server to 134.
    const int end = text_block(canvas, 60, links_open_game ? kInviteToClick : kInviteToPaste, kExplain, 2);
    const std::string invite = link ? link->invite_url() : "";
    canvas.text(16, end + 2, fit_left(invite, static_cast<size_t>(std::max(0, cols))), kSuccess, 1, false);
    canvas.text(16, end + 16, "Or tell them the code:", kLabel, 1, false);
    canvas.text(16, end + 28, status.room.code, kTitle, code_size, true);
    y = text_block(canvas, end + 54, same_server_text(settings_.online_server), kExplain, 2) + 4;
  } else if (ready(status.internet)) {
    const int end =
        text_block(canvas, 60, "Send your friend this code. It's on your clipboard: paste it in a chat.", kExplain, 2);
    canvas.text(16, end + 4, status.internet.code, kTitle, code_size, true);
    y = end + 34;
  } else if (failed(status.internet) && ready(status.lan)) {
    // The internet route failed, but the race can still be joined on the same network. The reason
    // comes first, then what to do about it, and the LAN code takes the place of the internet one.
    const int first = text_block(canvas, 60, status.internet.detail, kError, 3);
    // A player who forwarded the port is told what the route found, not to forward it.
    const std::string instead =
        settings_.online_port_forwarded && !status.internet.advice.empty()
            ? status.internet.advice
            : std::string("To race over the internet, ask your friend to host, or forward TCP port 26989 to this "
                          "computer in your router's settings and set Router to Port forwarded by hand.");
    const int end = text_block(canvas, first + 2,
                               instead + " A friend on the same network can join with this code (on your clipboard):",
                               kExplain, 4);
    canvas.text(16, end + 4, status.lan.code, kTitle, code_size, true);
    y = end + 34;
  } else if (!down) {
    canvas.text(16, 60,
                status.internet.state == net::RouteState::preparing ? "Asking your router to open the game's port..."
                                                                     : "Getting your race ready...",
                kExplain, 1, false);
    y = 74;
  }
  // An extra line for the LAN code, needed only where the large code above is for the internet. In
  // the other cases with a ready LAN route the large code already is this one.
  if (!(hosting_lan && getting_ready_line) && ready(status.lan) && (ready(status.room) || ready(status.internet))) {
    canvas.text(16, y, "Friend on the same network? This code: " + status.lan.code, kValue, 1, false);
    y += 12;
  }
  // On this page message holds nothing but the confirmation from copy, as host clears it on the
  // way in; that is why it gets the success colour here and the error colour on other pages.
  y = text_block(canvas, y + 6, state_text(status), down ? kError : kSuccess, 4);
  if (!message.empty()) y = text_block(canvas, y, message, kSuccess, 1);
  const bool connected = status.state == net::LinkState::connected;
  y += 6;
  // The hint goes once a friend is connected, because move ignores Left and Right from then on.
  canvas.text(16, y,
              "Course: " + course_name(settings_.online_course) + (connected ? "" : "  (Left/Right to change)"),
              kValue, 1, false);
  canvas.text(16, y + 12,
              std::string("Driving: ") + (settings_.improved_driving ? "Improved" : "Original") + " (for both of you)",
              kValue, 1, false);
  // Judged by the map that host got from host_map, not by the setting alone: without one the race
  // runs on the original, whatever name the setting holds.
  canvas.text(16, y + 24, "Map: " + (map ? settings_.map : std::string("the original")) + " (for both of you)",
              kValue, 1, false);
  canvas.text(16, y + 36, kHostObjects, kValue, 1, false);
  // keys arrives holding the menu's key line. What is offered follows the routes that are ready,
  // since copy does nothing while it has no text to put on the clipboard.
  keys.clear();
  if (ready(status.room) || ready(status.internet)) keys += "C copy code   ";
  if (ready(status.lan)) keys += "L copy same-network code   ";
  keys += "Esc cancel";
}

// Draws the three pages with one text field. On the code page a link means that joining is under
// way: the field is locked, and the link's state replaces the message.
void OnlineScreen::draw_join(Canvas& canvas, std::string& keys) const {
  const int w = canvas.width;
  const char* heading = page == Page::join_code      ? "Paste the code your friend sent:"
                        : page == Page::address_edit ? "Your internet address (for a port forwarded by hand):"
                                                     : "Your name in online races:";
  canvas.text(16, 64, heading, kLabel, 1, false);
  canvas.fill_rect(14, 78, w - 28, 14, kBand);
  // One column is kept back for the underscore that marks the end of the field. The underscore
  // goes while joining, when handle_text takes no input.
  std::string shown = page == Page::name_edit ? edit : fit_left(edit, static_cast<size_t>(std::max(0, cols - 1)));
  if (!(page == Page::join_code && link)) shown += "_";
  canvas.text(16, 81, shown, kValue, 1, false);
  if (page == Page::join_code) {
    if (link) {
      const net::OnlineStatus status = link->status();
      text_block(canvas, 100, state_text(status), gone(status.state) ? kError : kSuccess, 5);
      keys = "Esc stop";
    } else {
      // The colour hangs on the wording: open_code_page writes the one message that begins like
      // this, and every other message here is an error. A new wording there has to be matched
      // here.
      text_block(canvas, 100, message, message.starts_with("From your clipboard") ? kSuccess : kError, 5);
      keys = "Ctrl+V paste   Enter join   Esc back";
    }
  } else {
    text_block(canvas, 100, message, kError, 2);
    keys = page == Page::address_edit ? "Ctrl+V paste   Backspace delete   Enter save   Esc cancel"
                                      : "Backspace delete   Enter save   Esc cancel";
  }
}

void OnlineScreen::draw_lan(Canvas& canvas, std::string& keys) const {
  const int w = canvas.width;
  canvas.text(16, 64, "Races on this network:", kLabel, 1, false);
  const std::vector<net::LanRace> found = races();
  int y = 82;
  if (found.empty()) {
    canvas.text(16, 82, "Looking...", kSuccess, 1, false);
    if (lan_search && lan_search->offline()) {
      y = text_block(canvas, 98, net::kNotOnANetwork, kError, 3);
    } else {
      y = text_block(canvas, 98,
                     "None yet. Your friend chooses Online race > Host a LAN race (or Host a race) on the same "
                     "Wi-Fi or router.",
                     kExplain, 3);
    }
    keys = "Esc back";
  } else {
    // The search can lose races between frames, so the choice is brought into range for drawing.
    // draw is const and leaves lan_selected as it is; move corrects the member itself.
    const int chosen = std::clamp(lan_selected, 0, static_cast<int>(found.size()) - 1);
    // The details start at x 224 with a margin of 16 on the right, so a canvas 400 wide has room
    // for 20 characters.
    const int n = std::max(0, (w - 240) / 8);
    const std::vector<std::string> names = lan_names(found);
    // The limit of eight and the step of 14 are repeated in handle_pointer, which finds the
    // clicked race from them.
    for (int i = 0; i < static_cast<int>(found.size()) && i < 8; ++i) {
      const net::LanRace& race = found[static_cast<size_t>(i)];
      const bool sel = i == chosen;
      if (sel) canvas.fill_rect(6, y - 3, w - 12, 14, kBand);
      canvas.text(16, y, (sel ? "> " : "  ") + names[static_cast<size_t>(i)], sel ? kTitle : kValue, 1, false);
      bool joinable = false;
      std::string detail = lan_detail(race, build, joinable);
      // The end is kept, as it says whether the race can be joined: with n at 20, \"another
      // original game: can't join\" becomes \"... game: can't join\". Below 4 there is no room for
      // the dots and a letter, and the text stays uncut.
      if (detail.size() > static_cast<size_t>(n) && n >= 4) {
        detail = "..." + detail.substr(detail.size() - static_cast<size_t>(n - 3));
      }
      canvas.text(224, y, detail, joinable ? kLabel : kError, 1, false);
      y += 14;
    }
    keys = "Up/Down choose   Enter join   Esc back";
  }
  text_block(canvas, y + 8, message, kError, 2);
}

// Needs layout to have run on the same canvas, which clears it and sets cols. The key line starts
// as the menu's, and the functions for the other pages put their own in its place.
void OnlineScreen::draw(Canvas& canvas) const {
  canvas.text(16, 12, "ZOLTA!", kTitle, 3, true);
  canvas.text(192, 14, "Online race", kSubtitle, 1, false);
  canvas.text(192, 26, "Race a friend online or on your network", kSubtitle, 1, false);
  std::string keys = "Up/Down choose   Left/Right change   Enter select   Esc back";
  switch (page) {
    case Page::menu: draw_menu(canvas); break;
    case Page::hosting: draw_hosting(canvas, keys); break;
    case Page::join_code:
    case Page::address_edit:
    case Page::name_edit: draw_join(canvas, keys); break;
    case Page::lan_list: draw_lan(canvas, keys); break;
  }
  const int w = canvas.width;
  const int h = canvas.height;
  // Three lines of help over the key line, or as many more as a long help takes.
  const std::vector<std::string> help = wrap(help_text(), static_cast<size_t>(std::max(0, cols)));
  // Help lines are 12 apart and the block grows upwards: up to three lines start at h - 56, five
  // start at h - 80, and from three lines on the last one stands at h - 32, clear of the keys at h
  // - 14.
  const int help_y = h - 32 - 12 * (std::max<int>(3, static_cast<int>(help.size())) - 1);
  canvas.fill_rect(16, help_y - 8, w - 32, 1, kRule);
  for (size_t k = 0; k < help.size(); ++k) {
    canvas.text(16, help_y + 12 * static_cast<int>(k), help[k], kExplain, 1, false);
  }
  canvas.text(16, h - 14, keys, kHint, 1, false);
}

}  // namespace zolta::ui
