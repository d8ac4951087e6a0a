// Which key and click events a dialog page answers: the plain rule of most dialogs and the bubbling rule
// of the password windows.
#include "vxc/page/dialogPage.h"

#include <gtest/gtest.h>

namespace {

int entered = 0, escaped = 0;
void onEnter() { ++entered; }
void onEscape() { ++escaped; }

struct eventCase {
  const char* what;
  unsigned cmd;
  bool plain;     // answered under dialogPageEvents::plain
  bool bubbling;  // answered under dialogPageEvents::bubbling
};

TEST(dialogPageEvents, keysAndClicksByPhase) {
  for (bool key : {true, false}) {
    const unsigned wanted = key ? unsigned(KEY_DOWN) : unsigned(BUTTON_CLICK);
    const eventCase cases[] = {
        {"bubbling", wanted, true, true},
        {"sinking", wanted | SINKING, false, false},
        {"marked handled", wanted | HANDLED, false, true},
        {"sinking and handled", wanted | SINKING | HANDLED, false, false},
        {"another event", wanted + 1, false, false},
    };
    for (const eventCase& c : cases) {
      for (dialogPageEvents which : {dialogPageEvents::plain, dialogPageEvents::bubbling}) {
        const bool expected = which == dialogPageEvents::plain ? c.plain : c.bubbling;
        SCOPED_TRACE(std::string(c.what) + (which == dialogPageEvents::plain ? " / plain" : " / bubbling") +
                     (key ? " key" : " click"));
        if (key) {
          entered = escaped = 0;
          KEY_PARAMS enter{};
          enter.cmd = c.cmd;
          enter.key_code = vxwin::VK_RETURN;
          KEY_PARAMS escape = enter;
          escape.key_code = vxwin::VK_ESCAPE;
          EXPECT_EQ(dialogPage_onKey(enter, onEnter, onEscape, which), expected);
          EXPECT_EQ(dialogPage_onKey(escape, onEnter, onEscape, which), expected);
          EXPECT_EQ(entered, expected ? 1 : 0);
          EXPECT_EQ(escaped, expected ? 1 : 0);
        } else {
          BEHAVIOR_EVENT_PARAMS click{};
          click.cmd = c.cmd;
          EXPECT_EQ(dialogPage_isClick(click, which), expected);
        }
      }
    }
  }
}

TEST(dialogPageEvents, otherKeysAreLeftToThePage) {
  entered = escaped = 0;
  KEY_PARAMS tab{};
  tab.cmd = KEY_DOWN;
  tab.key_code = 9;
  EXPECT_FALSE(dialogPage_onKey(tab, onEnter, onEscape));
  EXPECT_FALSE(dialogPage_onKey(tab, onEnter, onEscape, dialogPageEvents::bubbling));
  EXPECT_EQ(entered + escaped, 0);
}

}  // namespace
