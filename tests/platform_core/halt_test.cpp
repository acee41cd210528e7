// Program end: exit procedures newest first and once, the exit status a halt code gives, and
// the replaceable message hook.
#include "platform/core/halt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace platform {
namespace {

// Codes 0 to 255 pass through unchanged; anything larger becomes 255, so 256 and 1103 both give
// 255.
TEST(HaltTest, ExitStatus) {
  EXPECT_EQ(ExitStatusFor(0), 0);
  EXPECT_EQ(ExitStatusFor(1), 1);
  EXPECT_EQ(ExitStatusFor(215), 215);
  EXPECT_EQ(ExitStatusFor(255), 255);
  EXPECT_EQ(ExitStatusFor(256), 255);
  EXPECT_EQ(ExitStatusFor(1103), 255);
}

// AddExitProc returns an id used to remove that procedure: "x" never runs, the others run newest
// first, and the second RunExitProcs adds nothing, leaving "ba".
TEST(HaltTest, ExitProcsRunNewestFirstAndOnce) {
  std::string order;
  AddExitProc([&] { order += "a"; });
  int id = AddExitProc([&] { order += "x"; });
  AddExitProc([&] { order += "b"; });
  RemoveExitProc(id);
  RunExitProcs();
  RunExitProcs();
  EXPECT_EQ(order, "ba");
}

// The newest procedure runs first and halts with 7; the older one still runs, and the process
// exits with the inner code 7, not the clamped 255 of Halt(300).
TEST(HaltDeathTest, HaltRunsProceduresEvenWhenOneHaltsAgain) {
  EXPECT_EXIT(
      {
        AddExitProc([] { std::fputs("first\n", stderr); });
        AddExitProc([] {
          std::fputs("second\n", stderr);
          Halt(7);  // a procedure that halts again must not re-run itself
        });
        Halt(300);
      },
      ::testing::ExitedWithCode(7), "second\nfirst");
}

TEST(HaltDeathTest, LargeCodesNeverExitWithSuccess) {
  // A raw exit status keeps only its low byte, which would make 256 a success; Halt ends with 255
  // instead.
  EXPECT_EXIT(Halt(256), ::testing::ExitedWithCode(255), "");
}

// The hook receives text and caption and its result is returned; an empty hook brings back the
// default, which prints "caption: text" to stderr and returns kResultOk.
TEST(MessageHookTest, DefaultAndReplacement) {
  std::string seen;
  SetMessageHook(
      [&](const std::string& text, const std::string& caption, MessageIcon, MessageButtons) {
        seen = caption + "|" + text;
        return int{kResultNo};
      });
  EXPECT_EQ(ShowMessage("t", "c", kIconStop, kButtonsYesNo), kResultNo);
  EXPECT_EQ(seen, "c|t");
  SetMessageHook({});
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessage("hello", "Cap", kIconStop), kResultOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cap: hello\n");
}

}  // namespace
}  // namespace platform
