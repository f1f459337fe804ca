// The handlers of the source and destination groups.  Checking a radio button from here runs
// its click handler before setChecked returns, so SisFileClick runs inside BitBtn3Click.
// Failures (PlatformError) leave the handler for the application's error report.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <cstdint>
#include <string>

#include "conversion/detect.h"
#include "ui/edit_box.h"
#include "ui/file_dialogs.h"
#include "ui/main.h"
#include "ui/memo_box.h"
#include "ui/platform.h"
#include "ui/radio_button.h"
#include "ui/source_file.h"

namespace gbbig::ui {

// The source "Brows": the name first, so that SisFileClick finds it.
void TForm1::BitBtn3Click() {
  if (!OpenDialog1->Execute()) return;
  ChooseSourceFile(OpenDialog1->FileName);
}

// A drag that carries a file is taken anywhere on the window; the dropped file is loaded as
// "Brows" loads a confirmed name, and the dialog remembers it as if it had been confirmed
// there, so that the next "Brows" starts from it.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString name = DroppedFile(event->mimeData());
  if (name.isEmpty()) return;
  event->acceptProposedAction();
  RunHandler(platform_, [this, &name] {
    OpenDialog1->FileName = QFileInfo(name).absoluteFilePath();
    ChooseSourceFile(OpenDialog1->FileName);
  });
}

// A file chosen as the source is loaded at once, also when "A exists file" is already checked:
// the input box always holds the text of the name that SofFile shows, so a conversion never
// writes one file's text under another file's name.
void TForm1::ChooseSourceFile(const QString& name) {
  SofFile->setText(name);
  if (SisFile->isChecked())
    SisFileClick();
  else
    SisFile->setChecked(true);  // runs SisFileClick
}

// The source "A exists file".
void TForm1::SisFileClick() {
  if (!SourceFileExists(SofFile->text())) {
    if (OpenDialog1->Execute()) {
      SofFile->setText(OpenDialog1->FileName);
    } else {
      SisMemo->setChecked(true);  // unchecks SisFile; SisMemo has no handler
    }
  }
  if (!SisFile->isChecked()) return;
  UnfitCharacters unfit;
  LoadSourceFile(*SofMemo, SofFile->text(), &unfit);
  if (unfit.count > 0) platform_.ShowMessage(Utf8UnfitMessage(unfit));
}

// The source "Clipboard": the box then holds exactly the clipboard's text (none: empty), one
// undo step.
// Plain text that came as bytes of no stated code is shown in the code the detector picks;
// the bytes themselves stay as they came.  SisClip runs it once checked.
void TForm1::SisClipClick() {
  if (SofMemo->pasteWhole() == PasteKind::RawBytes) {
    const std::string& bytes = SofMemo->text().Whole();
    const Code code = DetectCode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    SofMemo->setViewCode(code);
  }
}

// Any key released in the input box makes the box itself the source.
void TForm1::SofMemoKeyUp() { SisMemo->setChecked(true); }

// The destination "Brows": the file is written by the next conversion, not here.
void TForm1::BitBtn4Click() {
  if (!SaveDialog1->Execute()) return;
  DisFile->setChecked(true);
  DofFile->setText(SaveDialog1->FileName);
}

}  // namespace gbbig::ui
