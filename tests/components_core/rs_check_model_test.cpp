// The check button model: groups in which one check unchecks the rest, the focus face, automatic
// size and placement, and accelerator markers in captions.
#include "components/core/rs_check_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace components {
namespace {

// Forward declaration, because FakeCheck holds a Panel pointer while Panel lists FakeCheck
// pointers.
struct Panel;

// A check control on a panel; every store of Checked is written to the panel's log.
class FakeCheck : public TrsCheckModel {
 public:
  // Registers itself on the panel in construction order. With a null panel the control stands
  // alone and has no siblings.
  FakeCheck(Panel* panel, std::string name);
  std::string name;

 protected:
  // Returns every control on the same panel, this one included. A control with no panel returns
  // none.
  std::vector<TrsCheckModel*> GroupSiblings() override;
  // Appends the name with "+" or "-" to the shared log. A control without a panel logs nothing.
  void Changed() override;

 private:
  Panel* panel_;
};

struct Panel {
  std::vector<FakeCheck*> controls;
  std::vector<std::string>* log;
};

FakeCheck::FakeCheck(Panel* panel, std::string n) : name(std::move(n)), panel_(panel) {
  if (panel_) panel_->controls.push_back(this);
}

std::vector<TrsCheckModel*> FakeCheck::GroupSiblings() {
  if (!panel_) return {};
  return std::vector<TrsCheckModel*>(panel_->controls.begin(), panel_->controls.end());
}

void FakeCheck::Changed() {
  if (panel_) panel_->log->push_back(name + (Checked() ? "+" : "-"));
}

// Both panels write to one log, so the order of changes across them can be compared.
class CheckGroups : public ::testing::Test {
 protected:
  std::vector<std::string> log;
  Panel left{{}, &log};
  Panel right{{}, &log};
};

// Checking b first unchecks a, which shares group 1, so "a-" is logged before "b+". c in group 2
// keeps its check.
TEST_F(CheckGroups, CheckingOneUnchecksTheRestOfItsGroupFirst) {
  FakeCheck a(&left, "a"), b(&left, "b"), c(&left, "c");
  a.SetGroupID(1);
  b.SetGroupID(1);
  c.SetGroupID(2);
  a.SetChecked(true);
  c.SetChecked(true);
  log.clear();
  b.SetChecked(true);
  EXPECT_EQ(log, (std::vector<std::string>{"a-", "b+"}));
  EXPECT_FALSE(a.Checked());
  EXPECT_TRUE(c.Checked());

  log.clear();
  // The log gets "b+" even though b was already checked.
  b.SetChecked(true);  // a store without a change still reports
  b.SetChecked(false);
  EXPECT_EQ(log, (std::vector<std::string>{"b+", "b-"}));
}

// b has GroupID 0 and stays checked next to a. other (another panel) and orphan (no panel) share
// group 1 with a but are not its siblings, so a joining group 1 while checked leaves them checked.
TEST_F(CheckGroups, GroupZeroAndOtherParentsAreIndependent) {
  FakeCheck a(&left, "a"), b(&left, "b"), other(&right, "other"), orphan(nullptr, "orphan");
  other.SetGroupID(1);
  orphan.SetGroupID(1);
  a.SetChecked(true);
  b.SetChecked(true);  // GroupID 0
  other.SetChecked(true);
  orphan.SetChecked(true);
  a.SetGroupID(1);
  EXPECT_TRUE(a.Checked() && b.Checked() && other.Checked() && orphan.Checked());
}

// A checked control joining group 3 unchecks b there first, then reports itself as checked again:
// "b-" before "a+".
TEST_F(CheckGroups, JoiningAGroupCheckedClearsTheNewGroup) {
  FakeCheck a(&left, "a"), b(&left, "b");
  b.SetGroupID(3);
  b.SetChecked(true);
  a.SetChecked(true);
  log.clear();
  a.SetGroupID(3);
  EXPECT_EQ(log, (std::vector<std::string>{"b-", "a+"}));
}

// By default a click checks an unchecked control. With GroupCanUnChk false, a click on a checked
// control changes nothing and logs nothing.
TEST_F(CheckGroups, ClickUnchecksOnlyWithGroupCanUnChk) {
  FakeCheck a(&left, "a");
  a.ClickToggle();
  EXPECT_TRUE(a.Checked());
  a.SetGroupCanUnChk(false);
  log.clear();
  a.ClickToggle();
  EXPECT_TRUE(a.Checked());
  EXPECT_TRUE(log.empty());
  a.SetGroupCanUnChk(true);
  a.ClickToggle();
  EXPECT_FALSE(a.Checked());
}

// With loFill, Enter paints the face 0xFFFF00 and Exit restores the saved face, not the one set
// while focused. The saved face is the 0xFFFFFF from creation until Loaded saves the current one.
// AutoCheck also checks the control on Enter. A control with the default locator keeps its face.
TEST_F(CheckGroups, FocusFillReturnsToTheSavedFace) {
  FakeCheck a(&left, "a");
  a.SetLocator(TrsCheckModel::loFill);
  a.Enter();
  EXPECT_EQ(a.ColorFace(), 0xFFFF00u);
  a.SetColorFace(0x0000FF);
  a.Exit();
  EXPECT_EQ(a.ColorFace(), 0xFFFFFFu);  // saved at creation: never loaded

  a.SetColorFace(0x00FF00);
  a.Loaded();
  a.SetAutoCheck(true);
  a.Enter();
  EXPECT_TRUE(a.Checked());
  a.Exit();
  EXPECT_EQ(a.ColorFace(), 0x00FF00u);

  FakeCheck plain(&left, "plain");
  plain.Enter();
  EXPECT_EQ(plain.ColorFace(), 0xFFFFFFu);
  EXPECT_FALSE(plain.Checked());
}

// With caption 12 x 16, auto size gives a height of 16 + 2 = 18 and a width of 12 + 16 + 6 = 34.
// The 13-pixel box is centred: (18 - 13) / 2 = 2, or (15 - 13) / 2 = 1 at fixed size. An
// auto-sized box is 18 square, and the text then starts at 20.
TEST(CheckLayout, AutoSizeAndPlacement) {
  struct Case {
    TrsCheckModel::TAlignment alignment;
    bool auto_size_text, auto_size_box, round;
    int width, height, box_x, box_y, box_size, text_left, text_right;
    const char* name;
  };
  // A caption 12 x 16 on a control of 97 x 15.
  const Case cases[] = {
      {TrsCheckModel::taRightJustify, true, false, false, 34, 18, 0, 2, 13, 17, 34,
       "auto size: h + 2 high, w + h + 6 wide"},
      {TrsCheckModel::taLeftJustify, true, false, false, 34, 18, 21, 2, 13, 0, 17,
       "box at the right, caption left of it"},
      {TrsCheckModel::taRightJustify, false, false, false, 97, 15, 0, 1, 13, 17, 97,
       "fixed size keeps the control's"},
      {TrsCheckModel::taRightJustify, true, true, false, 34, 18, 0, 0, 18, 20, 34,
       "square box as high as the control"},
      {TrsCheckModel::taRightJustify, true, true, true, 34, 18, 0, 1, 18, 20, 34,
       "round box one pixel down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCheck check(nullptr, "x");
    check.SetAlignment(c.alignment);
    check.SetAutoSizeText(c.auto_size_text);
    check.SetAutoSizeBox(c.auto_size_box);
    if (c.round) check.SetCheckStyle(TrsCheckModel::csRound);
    const TrsCheckModel::TCheckLayout l = check.Layout(97, 15, 12, 16, true);
    EXPECT_EQ(l.Width, c.width);
    EXPECT_EQ(l.Height, c.height);
    EXPECT_EQ(l.BoxX, c.box_x);
    EXPECT_EQ(l.BoxY, c.box_y);
    EXPECT_EQ(l.BoxSize, c.box_size);
    EXPECT_EQ(l.TextLeft, c.text_left);
    EXPECT_EQ(l.TextRight, c.text_right);
    EXPECT_EQ(l.TextTop, 1);
    EXPECT_EQ(l.TextBottom, 17);
  }
  // With a caption width of 0 and the last argument false, the width stays at the control's 97
  // rather than shrinking.
  FakeCheck empty(nullptr, "x");
  EXPECT_EQ(empty.Layout(97, 15, 0, 16, false).Width, 97);
}

// "&&" becomes a plain "&", and a single "&" marks the next character. AccelIndex counts in the
// stripped text, so "&&&x" gives "&x" with index 1. A trailing "&" marks nothing (-1). IsAccel
// ignores case, and an "&" from a doubled marker is never an accelerator.
TEST(CheckCaption, AcceleratorMarkers) {
  struct Case {
    const char* caption;
    const char* text;
    int accel;
    const char* name;
  };
  const Case cases[] = {{"&Next", "Next", 0, "marked letter"},
                        {"A&&B", "A&B", -1, "doubled marker is a plain &"},
                        {"&&&x", "&x", 1, "doubled then marked"},
                        {"x&", "x", -1, "trailing marker marks nothing"},
                        {"A.", "A.", -1, "no marker"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TAccelCaption r = StripAccelerator(c.caption);
    EXPECT_EQ(r.Text, c.text);
    EXPECT_EQ(r.AccelIndex, c.accel);
  }
  EXPECT_TRUE(IsAccel('n', "&Next"));
  EXPECT_TRUE(IsAccel('N', "&next"));
  EXPECT_FALSE(IsAccel('e', "&Next"));
  EXPECT_FALSE(IsAccel('&', "A&&B"));
}

}  // namespace
}  // namespace components
