// The main window: its layout as one table, FormCreate and FormDestroy, the two conversion
// buttons and the wiring of every control to its handler.
#include "ui/main.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QShortcut>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "conversion/commands.h"
#include "conversion/standard.h"
#include "system/errors.h"
#include "ui/bit_btn.h"
#include "ui/clipboard_sink.h"
#include "ui/edit_box.h"
#include "ui/file_dialogs.h"
#include "ui/memo_box.h"
#include "ui/memo_convert.h"
#include "ui/placement.h"
#include "ui/platform.h"
#include "ui/radio_button.h"

#include "resources/bitbtn1.xpm"
#include "resources/bitbtn2.xpm"
#include "resources/bitbtn3.xpm"
#include "resources/bitbtn4.xpm"
#include "resources/rocket.xpm"

namespace gbbig::ui {
namespace {

// One control of the layout.  Left and Top count from the parent's top-left corner: the
// window's client area, or the group box.  Tab order counts within the parent; the rows of a
// parent are in tab order, which is also the order of creation.
using Slot = std::variant<BitBtn * TForm1::*, QGroupBox * TForm1::*, RadioButton * TForm1::*,
                          MemoBox * TForm1::*, EditBox * TForm1::*>;
enum class Start { Plain, On, Off, ReadOnly, Disabled, CloseKind };

struct Control {
  const char* name;
  Slot slot;
  QGroupBox* TForm1::*parent;  // null: the window
  int left, top, width, height;
  const char* caption;
  int tabOrder;
  Start start;
  const char* const* glyph;
};

constexpr QGroupBox* TForm1::*kWindow = nullptr;

const Control kLayout[] = {
    {"BitBtn1", &TForm1::BitBtn1, kWindow, 51, 341, 154, 31, "&GB2312--->Big", 0, Start::Plain,
     bitbtn1_xpm},
    {"BitBtn2", &TForm1::BitBtn2, kWindow, 230, 341, 154, 31, "&Big--->GB2312", 1, Start::Plain,
     bitbtn2_xpm},
    {"GroupBox1", &TForm1::GroupBox1, kWindow, 286, 25, 247, 304, "Destination", 2, Start::Plain,
     nullptr},
    {"DisMemo", &TForm1::DisMemo, &TForm1::GroupBox1, 12, 22, 218, 21, "below my output memo box",
     0, Start::On, nullptr},
    {"DofMemo", &TForm1::DofMemo, &TForm1::GroupBox1, 15, 49, 214, 142, "", 1, Start::ReadOnly,
     nullptr},
    {"BitBtn4", &TForm1::BitBtn4, &TForm1::GroupBox1, 136, 198, 73, 31, "Brows", 2, Start::Plain,
     bitbtn4_xpm},
    {"DisFile", &TForm1::DisFile, &TForm1::GroupBox1, 12, 204, 99, 21, "Write to a file", 3,
     Start::Off, nullptr},
    {"DofFile", &TForm1::DofFile, &TForm1::GroupBox1, 22, 234, 213, 24, "DofFile", 4, Start::Plain,
     nullptr},
    {"DisClip", &TForm1::DisClip, &TForm1::GroupBox1, 18, 270, 139, 21, "Clipboard", 5, Start::Off,
     nullptr},
    {"Source", &TForm1::Source, kWindow, 30, 22, 247, 303, "Source", 3, Start::Plain, nullptr},
    {"SofMemo", &TForm1::SofMemo, &TForm1::Source, 17, 49, 212, 149, "", 0, Start::Plain, nullptr},
    {"SofFile", &TForm1::SofFile, &TForm1::Source, 25, 234, 206, 24, "SofFile", 1, Start::Disabled,
     nullptr},
    {"BitBtn3", &TForm1::BitBtn3, &TForm1::Source, 146, 202, 73, 31, "Brows", 2, Start::Plain,
     bitbtn3_xpm},
    {"SisMemo", &TForm1::SisMemo, &TForm1::Source, 12, 22, 218, 21, "below my input memo box", 3,
     Start::On, nullptr},
    {"SisFile", &TForm1::SisFile, &TForm1::Source, 12, 204, 99, 21, "A exists file", 4, Start::Off,
     nullptr},
    {"SisClip", &TForm1::SisClip, &TForm1::Source, 14, 270, 139, 21, "Clipboard", 5, Start::Off,
     nullptr},
    {"BitBtn5", &TForm1::BitBtn5, kWindow, 399, 341, 92, 31, "", 4, Start::CloseKind, nullptr},
};

// Creating a control of each kind from its row.
void Create(BitBtn*& w, const Control& c, QWidget* parent) {
  w = c.start == Start::CloseKind ? new BitBtn(BitBtn::Kind::Close, parent)
                                  : new BitBtn(QString::fromUtf8(c.caption), c.glyph, parent);
}
void Create(QGroupBox*& w, const Control& c, QWidget* parent) {
  w = new QGroupBox(QString::fromUtf8(c.caption), parent);
  w->setFocusPolicy(Qt::NoFocus);
}
void Create(RadioButton*& w, const Control& c, QWidget* parent) {
  w = new RadioButton(QString::fromUtf8(c.caption), parent);
  w->setChecked(c.start == Start::On);  // no handler is wired yet
}
void Create(MemoBox*& w, const Control& c, QWidget* parent) {
  w = new MemoBox(parent);
  w->setReadOnly(c.start == Start::ReadOnly);
}
void Create(EditBox*& w, const Control& c, QWidget* parent) {
  w = new EditBox(QString::fromUtf8(c.caption), parent);
  w->setEnabled(c.start != Start::Disabled);
}

// The window's font, for every control: a sans serif at a character height of 14 pixels.
QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(14);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return font;
}

// The classic look of the window's controls: group box captions in the top edge of the frame,
// and indicators small enough for the captions to fit the layout's widths.  Shared by every
// window, deleted with the application.
QStyle* ClassicStyle() {
  static QPointer<QStyle> style;
  if (style.isNull()) {
    style = QStyleFactory::create(QStringLiteral("Windows"));
    if (!style.isNull()) style->setParent(qApp);
  }
  return style;
}

// Shows in the window messages of the table loading.
class MessageBoxSink : public gbbig::MessageSink {
 public:
  explicit MessageBoxSink(Platform& platform) : platform_(platform) {}
  void ShowMessage(std::string_view text) override {
    platform_.ShowMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }

 private:
  Platform& platform_;
};

const char kStandardGbToBig[] = "GB2312--->Big, standard forms";
const char kStandardBigToGb[] = "Big--->GB2312, standard forms";

// Whether the output box can take the whole output.
bool FitsOutputBox(const gbbig::Text& output) { return output.Size() <= MemoBox::capacity(); }

}  // namespace

TForm1::TForm1(Platform& platform, QWidget* parent)
    : TForm1(platform, gbbig::EmbeddedBlocks(), parent) {}

TForm1::TForm1(Platform& platform, const gbbig::BlockStore& blocks, QWidget* parent)
    : QWidget(parent), platform_(platform), blocks_(blocks) {
  // The window's settings.
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  setWindowIconText(QString::fromUtf8(kApplicationTitle));
  setWindowIcon(QIcon(QPixmap(rocket_xpm)));
  setFont(WindowFont());
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  setAcceptDrops(true);  // a dropped file is the source (main_sources.cpp)
  setGeometry(121, 64, 568, 411);

  BuildLayout();
  OpenDialog1 = new OpenDialog(platform_);
  SaveDialog1 = new SaveDialog(platform_);
  Wire();
  FormCreate();
}

TForm1::~TForm1() {
  hide();
  FormDestroy();
  delete OpenDialog1;
  delete SaveDialog1;
}

void TForm1::BuildLayout() {
  for (const Control& c : kLayout) {
    QWidget* parent = c.parent != nullptr ? static_cast<QWidget*>(this->*c.parent) : this;
    QWidget* widget = std::visit(
        [&](auto slot) -> QWidget* {
          auto& member = this->*slot;
          Create(member, c, parent);
          return member;
        },
        c.slot);
    widget->setObjectName(QString::fromUtf8(c.name));
    widget->setGeometry(c.left, c.top, c.width, c.height);
  }
  // The focus chain: the window's children by tab order, descending into each group box where
  // it stands in that order.
  std::vector<QWidget*> chain;
  auto visit = [&](auto& self, QGroupBox* TForm1::*parent) -> void {
    std::vector<const Control*> children;
    for (const Control& c : kLayout) {
      if (c.parent == parent) children.push_back(&c);
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const Control* a, const Control* b) { return a->tabOrder < b->tabOrder; });
    for (const Control* c : children) {
      if (const auto* group = std::get_if<QGroupBox * TForm1::*>(&c->slot)) {
        self(self, *group);
      } else {
        chain.push_back(findChild<QWidget*>(QString::fromUtf8(c->name)));
      }
    }
  };
  visit(visit, kWindow);
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);

  if (QStyle* style = ClassicStyle()) {
    setStyle(style);
    for (QWidget* w : findChildren<QWidget*>()) w->setStyle(style);
  }
}

void TForm1::Wire() {
  connect(BitBtn1, &QAbstractButton::clicked, this,
          [this] { RunHandler(platform_, [this] { BitBtn1Click(); }); });
  connect(BitBtn2, &QAbstractButton::clicked, this,
          [this] { RunHandler(platform_, [this] { BitBtn2Click(); }); });
  connect(BitBtn3, &QAbstractButton::clicked, this,
          [this] { RunHandler(platform_, [this] { BitBtn3Click(); }); });
  connect(BitBtn4, &QAbstractButton::clicked, this,
          [this] { RunHandler(platform_, [this] { BitBtn4Click(); }); });
  // The standard forms: a context menu on each button and at the end of the output box's,
  // and the access keys with Shift.
  for (BitBtn* button : {BitBtn1, BitBtn2}) {
    const gbbig::Direction direction =
        button == BitBtn1 ? gbbig::Direction::GbToBig : gbbig::Direction::BigToGb;
    button->setContextMenuPolicy(Qt::ActionsContextMenu);
    button->addAction(StandardAction(direction, button));
  }
  BitBtn1->setToolTip(QStringLiteral(
      "GB2312 to Big5 by the table (Alt+G); right click or Shift+Alt+G: Big5 in the standard "
      "forms of Taiwan, as gbbig --standard writes them"));
  BitBtn2->setToolTip(QStringLiteral(
      "Big5 to GB2312 by the table (Alt+B); right click or Shift+Alt+B: GB2312 in the standard "
      "simplified forms, as gbbig --standard writes them"));
  DofMemo->addToContextMenu = [this](QMenu& menu) {
    menu.addAction(StandardAction(gbbig::Direction::GbToBig, &menu));
    menu.addAction(StandardAction(gbbig::Direction::BigToGb, &menu));
  };
  for (const auto& keyed :
       {std::pair{Qt::SHIFT | Qt::ALT | Qt::Key_G, &TForm1::StandardGbToBig},
        std::pair{Qt::SHIFT | Qt::ALT | Qt::Key_B, &TForm1::StandardBigToGb}}) {
    const auto handler = keyed.second;  // a copy: clang 14 lambdas cannot capture a binding
    auto* shortcut = new QShortcut(QKeySequence(keyed.first), this);
    connect(shortcut, &QShortcut::activated, this,
            [this, handler] { RunHandler(platform_, [this, handler] { (this->*handler)(); }); });
  }
  SisFile->onClick = [this] { RunHandler(platform_, [this] { SisFileClick(); }); };
  SisClip->onClick = [this] { RunHandler(platform_, [this] { SisClipClick(); }); };
  connect(SofMemo, &MemoBox::keyReleased, this,
          [this] { RunHandler(platform_, [this] { SofMemoKeyUp(); }); });
  // BitBtn5 is of the close kind: it closes the window by itself.
}

void TForm1::FormCreate() {
  FixedWidth = GroupBox1->x() + GroupBox1->width() + 30;
  FixedHeight = BitBtn5->y() + BitBtn5->height() + 40;
  resize(FixedWidth, height());
  resize(width(), FixedHeight);
  placement_ = new FixedPlacement(
      this, [this](SizeLimits& limits) { FormGetMinMaxInfo(limits); },
      [this](WindowPlacement& placement) { FormWindowPosChanging(placement); });

  MessageBoxSink messages(platform_);
  gbbig::LoadedTables tables;
  gbbig::LoadTables(blocks_, messages, tables);
  GbToBigHandle = tables.gbToBig.handle;
  GbToBigTable = tables.gbToBig.data;
  BigToGbHandle = tables.bigToGb.handle;
  BigToGbTable = tables.bigToGb.data;
}

void TForm1::FormDestroy() {
  ++formDestroyCount_;
  gbbig::LoadedTables tables = Tables();
  gbbig::ReleaseTables(blocks_, tables);
  GbToBigHandle = BigToGbHandle = 0;
  GbToBigTable = BigToGbTable = nullptr;
}

void TForm1::FormGetMinMaxInfo(SizeLimits& limits) {
  ::gbbig::ui::FormGetMinMaxInfo(limits, FixedWidth, FixedHeight);
}

void TForm1::FormWindowPosChanging(WindowPlacement& placement) {
  ::gbbig::ui::FormWindowPosChanging(placement, platform_.PrimaryScreenSize(),
                                     platform_.PrimaryScreenAvailable(), FixedWidth, FixedHeight);
}

gbbig::LoadedTables TForm1::Tables() const {
  return {{GbToBigHandle, GbToBigTable}, {BigToGbHandle, BigToGbTable}};
}

gbbig::DestinationChoice TForm1::Destination() const {
  gbbig::DestinationChoice choice;
  choice.option = DisFile->isChecked()   ? gbbig::DestinationOption::File
                  : DisClip->isChecked() ? gbbig::DestinationOption::Clip
                                         : gbbig::DestinationOption::Memo;
  choice.fileName = QFile::encodeName(DofFile->text()).toStdString();
  return choice;
}

void TForm1::BitBtn1Click() {
  const gbbig::Text output = ConvertIntoOutputBox(gbbig::Direction::GbToBig);
  DeliverOutput(output);
}

void TForm1::BitBtn2Click() {
  const gbbig::Text output = ConvertIntoOutputBox(gbbig::Direction::BigToGb);
  DeliverOutput(output);
}

void TForm1::StandardGbToBig() {
  const gbbig::Text output = ConvertIntoOutputBox(gbbig::Direction::GbToBig, true);
  DeliverOutput(output);
}

void TForm1::StandardBigToGb() {
  const gbbig::Text output = ConvertIntoOutputBox(gbbig::Direction::BigToGb, true);
  DeliverOutput(output);
}

QAction* TForm1::StandardAction(gbbig::Direction direction, QObject* parent) {
  const bool gbToBig = direction == gbbig::Direction::GbToBig;
  // The key shows in the menu as the memo's own commands show theirs; the window's shortcut
  // runs it (a shortcut on the action too would make the key ambiguous on the button).
  const QKeySequence key(Qt::SHIFT | Qt::ALT | (gbToBig ? Qt::Key_G : Qt::Key_B));
  auto* action = new QAction(QString::fromUtf8(gbToBig ? kStandardGbToBig : kStandardBigToGb) +
                                 u'\t' + key.toString(QKeySequence::NativeText),
                             parent);
  action->setObjectName(gbToBig ? QStringLiteral("standardGbToBig")
                                : QStringLiteral("standardBigToGb"));
  connect(action, &QAction::triggered, this, [this, gbToBig] {
    RunHandler(platform_, [this, gbToBig] { gbToBig ? StandardGbToBig() : StandardBigToGb(); });
  });
  return action;
}

// The conversion reads the bytes given to the input box in the source code, as they are, and
// writes the characters typed or pasted as text into the direction's codes (ui/memo_convert.h),
// each line followed by CR LF as ConvertText gives them (a phrase of the standard forms never
// spans a line break, so one walk over a run converts every line as on its own).  The output
// shows in the target code.  An output larger than the box can take (an input of the full
// capacity without a final line break gains one) leaves the box empty, never showing an older
// output.  Characters written as the filler are told in a message box, before the output goes
// to its destination.
gbbig::Text TForm1::ConvertIntoOutputBox(gbbig::Direction direction, bool standard) {
  SofMemo->setViewCode(SourceCode(direction));
  gbbig::Text output;
  UnfitCharacters unfit;
  ConvertMemo(SofMemo->model(), direction, TableFor(Tables(), direction), standard, output, unfit);
  DofMemo->setViewCode(TargetCode(direction));
  if (FitsOutputBox(output))
    DofMemo->setBytes(output.Whole());
  else
    DofMemo->clear();
  if (unfit.count > 0) platform_.ShowMessage(FillerMessage(direction, unfit));
  return output;
}

// Runs after the output box has the converted text, so a failed write of the destination file
// leaves the box filled.  An output that did not fit the box is still written to the file and
// reported after it; a failed file write is reported in its place.  The clipboard copies the
// box, so it gets nothing then.
void TForm1::DeliverOutput(const gbbig::Text& output) {
  const bool fits = FitsOutputBox(output);
  MemoClipboardSink clipboard(*DofMemo);
  const gbbig::DestinationChoice destination = Destination();
  if (fits || destination.option == gbbig::DestinationOption::File)
    gbbig::WriteDestination(output, destination, clipboard);
  if (!fits) throw gbbig::PlatformError(std::string(gbbig::kMemoCapacityError));
}

}  // namespace gbbig::ui
