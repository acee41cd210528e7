/*
 * Keeps the process-wide current Services pointer and falls back to a lazily built QtServices when
 * none is set. Message boxes go to the given owner or the last activated window, whose activation
 * is then scheduled again. Plain-text print jobs are laid out on a QPrinter and drawn page by
 * page, and the random seed comes from the UTC time of day.
 */
#include "platform/gui/services.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <memory>

#include "platform/core/clock.h"
#include "platform/gui/activation.h"
#include "platform/gui/qt_services.h"
#include "platform/gui/text.h"

namespace platform::gui {
namespace {

Services* g_current = nullptr;

}  // namespace

Services::~Services() {
  // Clearing the pointer when the current instance is destroyed keeps Current() from returning a
  // dangling reference; it falls back instead.
  if (g_current == this) g_current = nullptr;
}

Services& Services::Current() {
  if (g_current) return *g_current;
  // Built on the first call with nothing set and kept until the process ends, so every such call
  // gets the same instance.
  static QtServices fallback;
  return fallback;
}

Services* Services::SetCurrent(Services* services) {
  Services* previous = g_current;
  g_current = services;
  return previous;
}

int Services::MessageBox(const QString& text, const QString& caption, MessageIcon icon,
                         MessageButtons buttons, QWidget* owner) {
  QWidget* target = owner ? owner : LastActivatedWindow();
  int answer =
      DoMessageBox(text, caption.isEmpty() ? ApplicationTitle() : caption, icon, buttons, target);
  // A box of the window's own activation does not run that activation again (activation.h).
  if (!ActivationRunning(target)) ScheduleActivation(target);
  return answer;
}

void Services::ShowMessage(const QString& text, QWidget* owner) {
  MessageBox(text, QString(), kIconNone, kButtonsOk, owner);
}

QString ApplicationTitle() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return QGuiApplication::applicationDisplayName();
  return QCoreApplication::applicationName();
}

ServiceResult PrintToPdf(const PrintJob& job, const QString& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setDocName(job.title);
  printer.setCreator(ApplicationTitle());
  return PrintOn(job, &printer);
}

ServiceResult PrintOn(const PrintJob& job, QPrinter* printer) {
  if (!printer->isValid()) return {false, QStringLiteral("The printer is not available.")};
  QFont font = job.font;
  // Pixel sizes are screen pixels at 96 dpi; the printer has its own resolution.
  if (font.pixelSize() > 0) font.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
  QString text = job.text;
  // "\r\n" is replaced before lone "\r" so each CRLF gives one line break, not two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  // Laid out on the printer's printable area and drawn page by page (the document's own
  // print would add page numbers, which a printed rich edit does not have).
  QPainter painter;
  if (!painter.begin(printer)) return {false, QStringLiteral("The printer cannot be opened.")};
  QTextDocument document;
  // Measuring fonts on the printer makes the line wrapping match what is printed.
  document.documentLayout()->setPaintDevice(printer);
  document.setDefaultFont(font);
  WrapLongRunsAnywhere(&document);
  document.setPlainText(text);
  const QRectF page(QPointF(0, 0), printer->pageRect(QPrinter::DevicePixel).size());
  document.setPageSize(page.size());
  const int pages = document.pageCount();
  for (int i = 0; i < pages; ++i) {
    if (i > 0 && !printer->newPage()) return {false, QStringLiteral("Printing failed.")};
    painter.save();
    // Shifting up by i page heights and drawing only page i's rectangle puts that slice of the
    // document at the top of the sheet.
    painter.translate(0, -page.height() * i);
    document.drawContents(&painter, page.translated(0, page.height() * i));
    painter.restore();
  }
  painter.end();
  if (printer->printerState() == QPrinter::Error)
    return {false, QStringLiteral("Printing failed.")};
  return {true, QString()};
}

uint32_t ClockRandomSeed() {
  const platform::LocalTime t = platform::UtcNow();
  // For example, 13:05:07.250 gives ((785 * 60) + 7) * 1000 + 250 = 47107250; a day stays below
  // 86400000.
  return static_cast<uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond);
}

}  // namespace platform::gui
