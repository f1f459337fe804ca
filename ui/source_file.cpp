#include "ui/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <cerrno>
#include <cstdint>

#include "conversion/detect.h"
#include "conversion/line_breaks.h"
#include "system/errors.h"
#include "system/io.h"
#include "ui/memo_box.h"

namespace gbbig::ui {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// error: why, where a call failed.
[[noreturn]] void ThrowCannotOpen(const QString& name, int error) {
  throw gbbig::PlatformError(gbbig::CannotOpenFile(name.toStdString()), error);
}

// A file that is not a regular file is refused for its kind, which the reason names.
[[noreturn]] void ThrowNotRegular(const QString& name, mode_t mode) {
  const char* kind = S_ISDIR(mode)                    ? "It is a folder"
                     : S_ISFIFO(mode)                 ? "It is a FIFO"
                     : S_ISSOCK(mode)                 ? "It is a socket"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "It is a device"
                                                      : "It is special";
  throw RefusedSource(gbbig::CannotOpenFile(name.toStdString()),
                      std::string(kind) + ", not a regular file");
}

[[noreturn]] void ThrowCapacity() {
  throw gbbig::PlatformError(std::string(gbbig::kMemoCapacityError));
}

}  // namespace

QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
  const QString name = urls.first().toLocalFile();
  return SourceFileExists(name) ? name : QString();
}

bool SourceFileExists(const QString& name) {
  if (name.isEmpty()) return false;
  struct stat st;
  return ::stat(QFile::encodeName(name).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ReadSourceFile(const QString& name, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait; anything that is
  // not a regular file is refused before a single byte is read.
  const FileDescriptor fd(
      gbbig::OpenForReading(QFile::encodeName(name).constData(), O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    // A socket cannot be opened at all (ENXIO): its kind is the better reason.
    const int error = errno;
    struct stat st;
    if (::stat(QFile::encodeName(name).constData(), &st) == 0 && !S_ISREG(st.st_mode))
      ThrowNotRegular(name, st.st_mode);
    ThrowCannotOpen(name, error);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowCannotOpen(name, errno);
  if (!S_ISREG(st.st_mode)) ThrowNotRegular(name, st.st_mode);
  if (static_cast<std::uintmax_t>(st.st_size) > limit) ThrowCapacity();

  // Read to the end, whatever the size said: the file may change while it is read.
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > limit) ThrowCapacity();
      bytes.resize(used + used / 2 + 4096);
    }
    const ssize_t n = gbbig::ReadSome(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n < 0) throw gbbig::PlatformError(std::string(gbbig::kStreamReadError), errno);
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > limit) ThrowCapacity();
  bytes.resize(used);
  return bytes;
}

Loaded LoadSourceFile(MemoBox& memo, const QString& name, UnfitCharacters* unfit) {
  std::string raw = ReadSourceFile(name, MemoBox::capacity());
  const bool utf8 = gbbig::IdentifyCode(reinterpret_cast<const std::uint8_t*>(raw.data()),
                                        raw.size()) == gbbig::CodeAnswer::Utf8;
  if (utf8) {
    std::string_view text(raw);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // the byte-order mark
    // Throws when the characters exceed the memo's capacity.
    memo.setCharacters(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (unfit != nullptr) *unfit = CharactersInNeitherCode(text);
    return Loaded::Characters;
  }
  std::string bytes = gbbig::NormalizeLineBreaks(raw);
  raw = std::string();
  const gbbig::Code code =
      gbbig::DetectCode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  memo.setBytes(std::move(bytes));  // throws when the text exceeds the memo's capacity
  memo.setViewCode(code);
  return Loaded::Bytes;
}

QString Utf8UnfitMessage(const UnfitCharacters& unfit) {
  const QString which = unfit.count == 1
                            ? QStringLiteral("1 character that neither GB2312 nor Big5 has")
                            : QStringLiteral("%1 characters that neither GB2312 nor Big5 has")
                                  .arg(unfit.count);
  return QStringLiteral("The file is UTF-8 text with %1: %2. It was loaded as characters; a "
                        "conversion writes an ideographic space for each.")
      .arg(which, unfit.list());
}

}  // namespace gbbig::ui
