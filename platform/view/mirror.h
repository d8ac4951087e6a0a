// The browser mirror: the console's windows, pages, message boxes, file dialogs and child-window paint
// sent to a browser page, and what the user does there applied to the pages.
//
// Start it on the UI thread. Changes are published from the UI thread only: a hidden window's timer,
// which the message layer runs when the queue is empty (after each batch of dispatched messages), and
// every applied input event end with a flush. The HTTP threads only queue input and copy batches out.
#pragma once

#include "platform/view/mirrorInput.h"
#include "platform/view/mirrorServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxview {

class BrowserMirror {
 public:
  BrowserMirror();
  ~BrowserMirror();
  BrowserMirror(const BrowserMirror&) = delete;
  BrowserMirror& operator=(const BrowserMirror&) = delete;

  // UI thread. False (reported) when the server cannot listen.
  bool start(const MirrorServerConfig& config);
  void stop();

  // UI thread: publishes what changed since the last flush as one batch, and returns it (empty when
  // nothing changed). A long list that a change brought comes as an opening page gets it (see below): then
  // this is the first of the batches published.
  std::string flush();
  // UI thread: the same, returning every batch published.
  std::vector<std::string> flushInPieces();
  // UI thread: the whole state as one batch, as a reconnecting page gets it.
  std::string fullState();
  // UI thread: the same state as an opening page gets it: the children of a long list past its first ones
  // come in the batches after the first, the page drawing a frame between them.
  std::vector<std::string> fullStateInPieces();
  // UI thread: applies one input event, as the HTTP side queues it.
  void apply(const MirrorInput& event);
  // UI thread: what the HTTP side does with an input: applies it and publishes what it changed, then what it
  // set off for later (a posted event, say) as soon as the thread's queue has nothing else waiting.
  void take(const MirrorInput& event);

  // Any thread: opens a web address in a new tab of the page (http and https only).
  static bool openUrl(std::string_view url);
  // Any thread: opens a file of the docs folder (MirrorServerConfig::docsDir) in a new tab, as
  // "config.html#section" opens /docs/config.html#section of this mirror. Plain relative names only:
  // "..", absolute paths and schemes are refused.
  static bool openDocsPage(std::string_view relativePathAndFragment);

  MirrorServer& server();

  // Where the lines about the user's inputs go: each input that closes a window or is dropped because its window
  // changed since its page drew it, with its kind, the window it was made for, when it was made and when the
  // console took it. Set before start; null: nowhere. UI thread.
  static void setInputLog(void (*log)(const std::string& line));
  // The input being served on the UI thread, as those lines tell it; empty when none of the user's acts is served.
  static std::string describeServedInput();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// UTF-8 from the browser into the engine's wide text; invalid bytes become U+FFFD.
std::u16string utf16FromUtf8(std::string_view s);
// A browser key name ("Escape", "ArrowDown", "a") as the platform's virtual-key code; 0 when unknown.
unsigned virtualKeyOf(std::string_view key);

}  // namespace vxview
