// Captions of every window of the three builds fit their controls at the windows' sizes, and
// the drawn logo holds each build's whole title.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/disclaimer_base.h"
#include "app/results_window.h"
#include "app/splash.h"
#include "app/start_window.h"
#include "builds/drill/drill_context.h"
#include "builds/exam/exam_context.h"
#include "components/gui/rs_super_check.h"
#include "tests/app/app_fixture.h"

namespace testing_support {
namespace {

// The text a control shows for a caption with "&" accelerator markers: each single "&" dropped,
// "&&" shown as one "&".
QString Shown(const QString& caption) {
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    out.append(caption[i]);
  }
  return out;
}

// One caption and the room its control gives it, in pixels.
struct Fit {
  QString control;
  QString text;
  int width = 0;
  int room = 0;
};

// The room the style leaves for a button's text.
int ButtonRoom(QAbstractButton* button, QStyle::SubElement element) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  if (auto* push = qobject_cast<QPushButton*>(button)) {
    if (push->autoDefault() || push->isDefault())
      option.features |= QStyleOptionButton::AutoDefaultButton;
    if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
  }
  return button->style()->subElementRect(element, &option, button).width();
}

// The room for a group box's title: the box's width less the title's indent on both sides.
int GroupBoxRoom(QGroupBox* box) {
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.text = box->title();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.textAlignment = box->alignment();
  const QRect label =
      box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
  return box->width() - 2 * label.left();
}

// Every caption of `window` with its room: push buttons, check boxes, round buttons, group box
// titles, one-line labels, the check buttons and the menu bar's titles.
std::vector<Fit> Captions(QWidget* window) {
  std::vector<Fit> fits;
  const QString owner = window->objectName() + ".";
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const QFontMetrics fm(w->font());
    Fit fit;
    fit.control = owner + w->objectName();
    if (auto* check = dynamic_cast<components::TrsSuperCheck*>(w)) {
      if (check->Caption().empty()) continue;
      fit.text = QString::fromStdString(check->Caption());
      fit.width = check->CaptionSize().width();
      fit.room = check->width() - check
                                      ->Layout(check->width(), check->height(), fit.width,
                                               check->CaptionSize().height(), true)
                                      .TextLeft;
    } else if (auto* push = qobject_cast<QPushButton*>(w)) {
      fit.text = push->text();
      fit.width = fm.horizontalAdvance(Shown(fit.text));
      fit.room = ButtonRoom(push, QStyle::SE_PushButtonContents);
    } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
      fit.text = box->text();
      fit.width = fm.horizontalAdvance(Shown(fit.text));
      fit.room = ButtonRoom(box, QStyle::SE_CheckBoxContents);
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
      fit.text = radio->text();
      fit.width = fm.horizontalAdvance(Shown(fit.text));
      fit.room = ButtonRoom(radio, QStyle::SE_RadioButtonContents);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      fit.text = group->title();
      fit.width = fm.horizontalAdvance(Shown(fit.text));
      fit.room = GroupBoxRoom(group);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->wordWrap() || label->text().contains(u'\n') || label->textFormat() == Qt::RichText)
        continue;
      fit.text = label->text();
      fit.width = fm.horizontalAdvance(label->buddy() ? Shown(fit.text) : fit.text);
      fit.room = label->contentsRect().width() - 2 * label->margin();
    } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
      for (QAction* action : bar->actions()) {
        const QRect r = bar->actionGeometry(action);
        // The bar spans its window once the window is laid out.
        fits.push_back({owner + action->text(), action->text(), r.right() + 1, window->width()});
      }
      continue;
    } else {
      continue;
    }
    if (fit.text.isEmpty()) continue;
    fits.push_back(fit);
  }
  return fits;
}

// The text `w` shows: a label's as it stands (no label here has a buddy, the only kind that
// takes "&" as a marker), a button's, a check button's or a group box's without its markers.
QString ShownText(QWidget* w) {
  if (auto* check = dynamic_cast<components::TrsSuperCheck*>(w))
    return Shown(QString::fromStdString(check->Caption()));
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return Shown(button->text());
  if (auto* group = qobject_cast<QGroupBox*>(w)) return Shown(group->title());
  if (auto* label = qobject_cast<QLabel*>(w))
    return label->buddy() ? Shown(label->text()) : label->text();
  return QString();
}

struct Build {
  const char* name;
  std::function<std::unique_ptr<app::TAppContext>()> make;
};

class CaptionFitTest : public AppTest {
 protected:
  std::unique_ptr<app::TAppContext> MakeContext() override { return make_(); }
  std::function<std::unique_ptr<app::TAppContext>()> make_;
};

const Build kBuilds[] = {
    {"study", [] { return std::make_unique<app::TAppContext>(); }},
    {"drill", [] { return std::make_unique<drill::TDrillContext>(); }},
    {"exam", [] { return std::make_unique<exam::TExamContext>(); }},
};

TEST_F(CaptionFitTest, EveryCaptionOfTheThreeBuildsFitsItsControl) {
  for (const Build& build : kBuilds) {
    SCOPED_TRACE(build.name);
    make_ = build.make;
    CreateWindows();
    for (QWidget* window : ContextSlots(*context_)) {
      if (!window) continue;
      window->ensurePolished();
      for (const Fit& fit : Captions(window)) {
        EXPECT_LE(fit.width, fit.room) << build.name << " " << fit.control.toStdString() << " \""
                                       << fit.text.toStdString() << "\"";
      }
    }
    // The logo of the splash and of the start window: the title ends before the picture's last
    // columns, which stay white.
    for (QLabel* logo : {static_cast<app::TSplash*>(context_->Splash)->LogoImage,
                         static_cast<app::TStartUp*>(context_->StartUp)->LogoImage}) {
      const QImage image = logo->pixmap().toImage();
      ASSERT_FALSE(image.isNull());
      int ink = 0;
      for (int x = image.width() - 4; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) ink += image.pixelColor(x, y) != Qt::white;
      EXPECT_EQ(ink, 0) << build.name << " logo " << image.width() << " wide";
    }
    context_.reset();
  }
}

// A test name with "&" shows whole, "&" included, in every window that shows it: the start
// window, the exam's confirmation and the results window; the objective window's hidden label
// receives it as it stands.
TEST_F(CaptionFitTest, AnAmpersandInTheTestNameShowsAsItself) {
  const std::string name = "R\xE9seaux & Cloud";
  const QString shown = QString::fromLatin1(name.c_str());
  TestDefinition def;
  def.name = name;
  def.write_scores = "0";
  std::vector<samples::QuestionRecord> rows = QuestionRows("Objective one", 3);
  for (samples::QuestionRecord& row : rows) row.flags["DRUMEL"] = true;
  for (const Build& build : kBuilds) {
    make_ = build.make;
    OpenTest(def, rows);
    const bool exam = std::string(build.name) == "exam";
    const struct {
      QWidget* window;
      bool shows_name;
    } windows[] = {
        {context_->StartUp, true}, {context_->Disclaimer, exam}, {context_->Results, true}};
    for (const auto& w : windows) {
      if (!w.window->isVisible()) ShowAndActivate(w.window);
      const std::string where =
          std::string(build.name) + " " + w.window->objectName().toStdString();
      int showing = 0;
      for (QWidget* child : w.window->findChildren<QWidget*>()) {
        const QString text = ShownText(child);
        if (!child->isVisibleTo(w.window) || !text.contains("Cloud")) continue;
        ++showing;
        EXPECT_EQ(text.toStdString(), shown.toStdString()) << where;
      }
      EXPECT_EQ(showing, w.shows_name ? 1 : 0) << where;
      w.window->hide();
    }
    EXPECT_EQ(context_->Disclaimer->findChild<QLabel*>("TestName")->text().toStdString(),
              shown.toStdString())
        << build.name;
    context_.reset();
  }
}

}  // namespace
}  // namespace testing_support
