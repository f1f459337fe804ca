// The main window TForm1 of the unit main: its controls, its two code tables and its handlers.
// TForm1 only wires controls to small named handlers; the pieces of the platform that the
// handlers use (memo boxes, radio buttons, dialogs, message boxes) are units of their own.
#pragma once

#include <QWidget>
#include <cstdint>

#include "conversion/commands.h"
#include "conversion/tables.h"

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QGroupBox;
class QKeyEvent;

namespace gbbig::ui {

class BitBtn;
class FixedPlacement;
class RadioButton;
class EditBox;
class MemoBox;
class OpenDialog;
class SaveDialog;
struct Platform;
struct SizeLimits;
struct WindowPlacement;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // platform: the seams for message boxes, the error report, dialogs and the clipboard; it must
  // outlive the window.  Runs FormCreate before returning, as the layout is read.
  explicit TForm1(Platform& platform, QWidget* parent = nullptr);
  // The same with the block store that the code tables load from (tests leave a block out); the
  // store must outlive the window.
  TForm1(Platform& platform, const gbbig::BlockStore& blocks, QWidget* parent = nullptr);
  ~TForm1() override;  // runs FormDestroy

  // The window's components, in the order of the layout.
  BitBtn* BitBtn1 = nullptr;
  BitBtn* BitBtn2 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  OpenDialog* OpenDialog1 = nullptr;
  QGroupBox* Source = nullptr;
  MemoBox* SofMemo = nullptr;
  EditBox* SofFile = nullptr;
  BitBtn* BitBtn3 = nullptr;
  RadioButton* SisMemo = nullptr;
  RadioButton* SisFile = nullptr;
  RadioButton* SisClip = nullptr;
  RadioButton* DisMemo = nullptr;
  MemoBox* DofMemo = nullptr;
  BitBtn* BitBtn4 = nullptr;
  RadioButton* DisFile = nullptr;
  EditBox* DofFile = nullptr;
  RadioButton* DisClip = nullptr;
  SaveDialog* SaveDialog1 = nullptr;
  BitBtn* BitBtn5 = nullptr;

  // The two loaded code tables: handles, then pointers; null until FormCreate loads them.
  BlockHandle GbToBigHandle = 0;
  BlockHandle BigToGbHandle = 0;
  const std::uint8_t* GbToBigTable = nullptr;
  const std::uint8_t* BigToGbTable = nullptr;

  // The window's outer size, frame and title bar included; set once by FormCreate.
  std::int32_t FixedWidth = 0;
  std::int32_t FixedHeight = 0;

  // Handlers, as the wiring calls them.
  void FormCreate();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void SisClipClick();
  void SisFileClick();
  void SofMemoKeyUp();
  void FormDestroy();
  // The two conversions to the standard forms of the other side (as gbbig --standard writes
  // them): the context menus of BitBtn1, BitBtn2 and DofMemo, Shift+Alt+G and Shift+Alt+B.
  void StandardGbToBig();
  void StandardBigToGb();
  // Window-message handlers: the size limits and every placement about to be applied.
  void FormGetMinMaxInfo(SizeLimits& limits);
  void FormWindowPosChanging(WindowPlacement& placement);

  int formDestroyCount() const { return formDestroyCount_; }

 protected:
  // A file dropped anywhere on the window is loaded as if chosen with "Brows".
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildLayout();
  // Shows name in SofFile and loads it as the source, as SisFileClick does.
  void ChooseSourceFile(const QString& name);
  void Wire();
  gbbig::LoadedTables Tables() const;
  gbbig::DestinationChoice Destination() const;
  // The two steps of BitBtn1Click and BitBtn2Click, in this order: the output converted into
  // the output box, then delivered to the destination.
  gbbig::Text ConvertIntoOutputBox(gbbig::Direction direction, bool standard = false);
  // The standard-forms commands as menu actions, for the buttons' and the output box's menus.
  QAction* StandardAction(gbbig::Direction direction, QObject* parent);
  void DeliverOutput(const gbbig::Text& output);

  Platform& platform_;
  const gbbig::BlockStore& blocks_;
  FixedPlacement* placement_ = nullptr;
  int formDestroyCount_ = 0;
};

}  // namespace gbbig::ui
