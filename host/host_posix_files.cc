// The file part of PosixHost: files, directories, lengths, deletes.
#include "host/host_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/host_answers.h"
#include "host/host_path.h"
#include "host/host_posix_saved_terminals.h"
#include "host/host_posix_wake.h"
#include "text/ascii.h"

namespace calshift {

namespace {

constexpr char HOST_DRIVE = 'C';

// The sorting of an errno from a request on an open handle, where "which
// directory" cannot arise.
HostAnswer HandleFailure(int error_number, HostOperation operation) {
  return ClassifyErrno(error_number, {operation, true});
}

bool IsDirectory(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Only ENOENT needs to know whether the directory exists, and asking costs
// a system call, so the question is put only then.
HostAnswer NameFailure(int error_number, HostOperation operation,
                       const std::string& path) {
  bool directory_exists = true;
  if (error_number == ENOENT) {
    directory_exists = IsDirectory(std::string(SplitLastComponent(path).directory));
  }
  return ClassifyErrno(error_number, {operation, directory_exists});
}

std::optional<std::string> WorkingDirectory() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  // Linux may report an unreachable directory as "(unreachable)/...".
  if (buffer.empty() || buffer.front() != '/') return std::nullopt;
  return buffer;
}

// The entries of `directory` equal to `typed` ignoring case; none when the
// directory cannot be read.
std::vector<std::string> CaseVariants(const std::string& directory,
                                      std::string_view typed) {
  std::vector<std::string> variants;
  DIR* stream = ::opendir(directory.c_str());
  if (stream == nullptr) return variants;
  while (const dirent* entry = ::readdir(stream)) {
    if (EqualIgnoringAsciiCase(entry->d_name, typed)) {
      variants.emplace_back(entry->d_name);
    }
  }
  ::closedir(stream);
  return variants;
}

std::string MatchCase(const std::string& lexical) {
  std::string resolved;
  // Once a component matches nothing, nothing below it can exist, and the
  // rest of the typed spelling is kept without asking.
  bool missing = false;
  for (std::string_view component : PathComponents(lexical)) {
    std::string chosen(component);
    if (!missing) {
      struct stat status;
      const std::string exact = resolved + '/' + chosen;
      if (::lstat(exact.c_str(), &status) != 0) {
        std::optional<std::string> match = PickCaseMatch(
            component, CaseVariants(resolved.empty() ? "/" : resolved, component));
        if (match) {
          chosen = *std::move(match);
        } else {
          missing = true;
        }
      }
    }
    resolved += '/';
    resolved += chosen;
  }
  if (resolved.empty()) return "/";
  if (lexical.ends_with('/')) resolved += '/';
  return resolved;
}

// The host path that `name` reaches.
HostAnswer ResolveName(const HostName& name, std::string* path) {
  if (name.drive != HOST_DRIVE) return HostAnswer::PathNotFound;
  std::string working;
  if (name.path.empty() || name.path.front() != '/') {
    std::optional<std::string> current = WorkingDirectory();
    // A relative name in a directory that is gone reaches nothing.
    if (!current) return HostAnswer::PathNotFound;
    working = *std::move(current);
  }
  *path = MatchCase(NormalisePath(working, name.path));
  return HostAnswer::Ok;
}

int AccessFlags(FileAccess access) {
  switch (access) {
    case FileAccess::Read:
      return O_RDONLY;
    case FileAccess::Write:
      return O_WRONLY;
    case FileAccess::ReadWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int descriptor;
  do {
    descriptor = ::open(path, flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

FileIdentity IdentityFromStatus(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

// The standard stream that a name leads to, when that is a socket; -1 for
// any other name.
int StandardStreamSocket(const struct stat& named) {
  if (!S_ISSOCK(named.st_mode)) return -1;
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat status;
    if (::fstat(stream, &status) == 0 && IdentityFromStatus(status) == IdentityFromStatus(named)) {
      return stream;
    }
  }
  return -1;
}

// Opens `path` as OpenExisting and OpenSameFile do; `extra` adds flags.
// Opening a FIFO waits for a partner that may never come: for writing
// alone, without a reader it is no device to write to; for reading, the
// first read waits instead, where a break can end the wait. A socket
// cannot be opened by name (ENXIO), not even through /dev/stdin.
int OpenPath(const std::string& path, FileAccess access, int extra) {
  struct stat before;
  const bool known = ::stat(path.c_str(), &before) == 0;
  const bool fifo = known && S_ISFIFO(before.st_mode);
  const int descriptor = OpenRetrying(
      path.c_str(), AccessFlags(access) | O_CLOEXEC | O_NOCTTY | extra | (fifo ? O_NONBLOCK : 0));
  if (descriptor >= 0 && fifo) {
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  }
  if (descriptor < 0 && errno == ENXIO && known) {
    // Such a name gets a descriptor of its own on the stream; a failure
    // to make one is reported as what it is.
    if (const int stream = StandardStreamSocket(before); stream >= 0) {
      return ::fcntl(stream, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    }
    errno = ENXIO;
  }
  return descriptor;
}

bool SameFile(const struct stat& status, const FileIdentity& expected) {
  return IdentityFromStatus(status) == expected;
}

// Copies every byte of `from` (from its start) to `to`, as far as `to`
// takes them.
void CopyBytes(int from, int to) {
  char block[16 * 1024];
  off_t at = 0;
  for (ssize_t count; (count = ::pread(from, block, sizeof block, at)) > 0; at += count) {
    for (ssize_t written = 0; written < count;) {
      const ssize_t step = ::write(to, block + written, static_cast<size_t>(count - written));
      if (step < 0 && errno == EINTR) continue;
      if (step <= 0) return;
      written += step;
    }
  }
}

}  // namespace

PosixHost::~PosixHost() {
  for (HostHandle handle : raw_terminals_) posix_terminals::PutBack(handle);
}

HostAnswer PosixHost::OpenExisting(const HostName& name, FileAccess access,
                                   HostHandle* handle) {
  std::string path;
  if (HostAnswer answer = ResolveName(name, &path); answer != HostAnswer::Ok) {
    return answer;
  }
  const int descriptor = OpenPath(path, access, 0);
  if (descriptor < 0) return NameFailure(errno, HostOperation::Opening, path);
  struct stat status;
  if (::fstat(descriptor, &status) != 0) {
    // Nothing known of it: treated as a device, whose reads may wait.
    waitable_.insert(descriptor);
    *handle = descriptor;
    return HostAnswer::Ok;
  }
  return TakeOpened(descriptor, access, status, handle);
}

HostAnswer PosixHost::TakeOpened(int descriptor, FileAccess access, const struct ::stat& status,
                                 HostHandle* handle) {
  if (S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    return HostAnswer::AccessDenied;
  }
  if (access == FileAccess::Read && S_ISREG(status.st_mode)) {
    read_ahead_[descriptor].bytes = std::make_unique_for_overwrite<char[]>(READ_AHEAD_BYTES);
  }
  if (!S_ISREG(status.st_mode)) waitable_.insert(descriptor);
  if (S_ISCHR(status.st_mode) && IsStandardInputTerminal(descriptor)) {
    keyboard_terminals_.insert(descriptor);
  }
  *handle = descriptor;
  return HostAnswer::Ok;
}

HostAnswer PosixHost::OpenSameFile(const HostName& name, FileAccess access,
                                   const FileIdentity& expected, HostHandle* handle) {
  std::string path;
  if (HostAnswer answer = ResolveName(name, &path); answer != HostAnswer::Ok) {
    return answer;
  }
  int descriptor = OpenPath(path, access, O_NOFOLLOW);
  if (descriptor < 0 && errno == ELOOP) {
    // The name is a link: followed only when it still reaches the file
    // seen before, which is asked before anything is opened through it.
    struct stat target;
    if (::stat(path.c_str(), &target) != 0 || !SameFile(target, expected)) {
      return HostAnswer::AccessDenied;
    }
    descriptor = OpenPath(path, access, 0);
  }
  if (descriptor < 0) return NameFailure(errno, HostOperation::Opening, path);
  struct stat status;
  if (::fstat(descriptor, &status) != 0 || !SameFile(status, expected)) {
    ::close(descriptor);
    return HostAnswer::AccessDenied;
  }
  return TakeOpened(descriptor, access, status, handle);
}

HostAnswer PosixHost::Create(const HostName& name, FileIdentity* created) {
  std::string path;
  if (HostAnswer answer = ResolveName(name, &path); answer != HostAnswer::Ok) {
    return answer;
  }
  // Only a name that is not there is created: a symbolic link left
  // dangling (perhaps planted in a shared directory) is not followed to make
  // a file the user never named, and a file that appeared meanwhile is not
  // emptied.
  const int descriptor = OpenRetrying(
      path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor < 0) return NameFailure(errno, HostOperation::Creating, path);
  struct stat status;
  if (::fstat(descriptor, &status) == 0) *created = IdentityFromStatus(status);
  ::close(descriptor);
  return HostAnswer::Ok;
}

HostAnswer PosixHost::OpenDevice(HostDevice device, FileAccess access,
                                 HostHandle* handle) {
  const char* path =
      device == HostDevice::SerialLine1 ? "/dev/ttyS0" : "/dev/ttyS1";
  // Without O_NONBLOCK the open of a serial line waits for a carrier that
  // may never come; once open, transfers should block as on any file.
  const int descriptor =
      OpenRetrying(path, AccessFlags(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return HandleFailure(errno, HostOperation::OpeningDevice);
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int error_number = errno;
    ::close(descriptor);
    return HandleFailure(error_number, HostOperation::OpeningDevice);
  }
  waitable_.insert(descriptor);
  *handle = descriptor;
  return HostAnswer::Ok;
}

HostAnswer PosixHost::Close(HostHandle handle) {
  read_ahead_.erase(handle);
  waitable_.erase(handle);
  keyboard_terminals_.erase(handle);
  if (raw_terminals_.erase(handle) != 0) posix_terminals::PutBack(handle);
  // On Linux the descriptor is gone even when close reports EINTR, so it
  // must not be closed again.
  if (::close(handle) != 0 && errno != EINTR) {
    return HandleFailure(errno, HostOperation::Writing);
  }
  return HostAnswer::Ok;
}

HostAnswer PosixHost::Read(HostHandle handle, char* buffer, size_t size,
                           size_t* delivered) {
  *delivered = 0;
  // A step that reads block after block (one endless line) must not hold a
  // pending break off.
  if (posix_wake::BreakIsPending()) return HostAnswer::Interrupted;
  if (ReadsTypedKeys(handle)) return ReadTypedKeys(buffer, size, delivered);
  auto ahead = read_ahead_.find(handle);
  char* target = buffer;
  size_t wanted = size;
  if (ahead != read_ahead_.end()) {
    ReadAhead& read_ahead = ahead->second;
    if (read_ahead.position < read_ahead.count) {
      size_t n = std::min(size, read_ahead.count - read_ahead.position);
      std::memcpy(buffer, read_ahead.bytes.get() + read_ahead.position, n);
      read_ahead.position += n;
      *delivered = n;
      return HostAnswer::Ok;
    }
    // A block as large as the read-ahead goes straight to the caller.
    if (size < READ_AHEAD_BYTES) {
      target = read_ahead.bytes.get();
      wanted = READ_AHEAD_BYTES;
    } else {
      ahead = read_ahead_.end();
    }
  }
  const bool waits = ahead == read_ahead_.end() && waitable_.contains(handle);
  ssize_t count;
  do {
    if (waits && posix_wake::WaitUntilReady(handle, POLLIN, -1) ==
                     posix_wake::WaitOutcome::BreakPending) {
      return HostAnswer::Interrupted;
    }
    count = ::read(handle, target, wanted);
  } while (count < 0 && errno == EINTR);
  if (count < 0 && ahead != read_ahead_.end()) {
    // The read ahead was refused; a read of what the caller asked for may
    // not be, and that is what the caller would have met. The file is read
    // as asked from now on.
    read_ahead_.erase(ahead);
    ahead = read_ahead_.end();
    do {
      count = ::read(handle, buffer, size);
    } while (count < 0 && errno == EINTR);
  }
  if (count < 0) return HandleFailure(errno, HostOperation::Reading);
  if (ahead == read_ahead_.end()) {
    *delivered = static_cast<size_t>(count);
    return HostAnswer::Ok;
  }
  ReadAhead& read_ahead = ahead->second;
  read_ahead.count = static_cast<size_t>(count);
  size_t n = std::min(size, read_ahead.count);
  std::memcpy(buffer, read_ahead.bytes.get(), n);
  read_ahead.position = n;
  *delivered = n;
  return HostAnswer::Ok;
}

HostAnswer PosixHost::Write(HostHandle handle, const char* bytes, size_t size,
                            size_t* accepted) {
  if (waitable_.contains(handle)) return WriteWaiting(handle, bytes, size, accepted);
  *accepted = 0;
  while (*accepted < size) {
    const ssize_t count = ::write(handle, bytes + *accepted, size - *accepted);
    if (count < 0) {
      if (errno == EINTR) continue;
      return HandleFailure(errno, HostOperation::Writing);
    }
    if (count == 0) return HostAnswer::FewerBytesAccepted;
    *accepted += static_cast<size_t>(count);
  }
  return HostAnswer::Ok;
}

HostAnswer PosixHost::WriteWaiting(HostHandle handle, const char* bytes, size_t size,
                                   size_t* accepted) {
  *accepted = 0;
  while (*accepted < size) {
    if (posix_wake::WaitUntilReady(handle, POLLOUT, -1) == posix_wake::WaitOutcome::BreakPending) {
      return HostAnswer::Interrupted;
    }
    // A pipe with room takes PIPE_BUF bytes without blocking.
    const size_t piece = std::min<size_t>(size - *accepted, PIPE_BUF);
    const ssize_t count = ::write(handle, bytes + *accepted, piece);
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return HandleFailure(errno, HostOperation::Writing);
    }
    if (count == 0) return HostAnswer::FewerBytesAccepted;
    *accepted += static_cast<size_t>(count);
  }
  return HostAnswer::Ok;
}

HostAnswer PosixHost::Truncate(HostHandle handle) {
  const off_t position = ::lseek(handle, 0, SEEK_CUR);
  if (position < 0) return HandleFailure(errno, HostOperation::Writing);
  // Nothing after the position: nothing to cut. Some file systems (ext4)
  // take a cut to length 0 as a file being replaced, and then write all of
  // its new content out at the close, which would hold the end of the run
  // up for as long as that takes.
  struct stat status;
  if (::fstat(handle, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == position) {
    return HostAnswer::Ok;
  }
  int result;
  do {
    result = ::ftruncate(handle, position);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return HandleFailure(errno, HostOperation::Writing);
  return HostAnswer::Ok;
}

HostAnswer PosixHost::Seek(HostHandle handle, int64_t position) {
  if (auto ahead = read_ahead_.find(handle); ahead != read_ahead_.end()) {
    ahead->second.count = ahead->second.position = 0;
  }
  if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) {
    return HandleFailure(errno, HostOperation::Opening);
  }
  return HostAnswer::Ok;
}

HostAnswer PosixHost::Length(HostHandle handle, int64_t* length) {
  struct stat status;
  if (::fstat(handle, &status) != 0) {
    return HandleFailure(errno, HostOperation::Opening);
  }
  *length = static_cast<int64_t>(status.st_size);
  return HostAnswer::Ok;
}

bool PosixHost::IsCharacterDevice(HostHandle handle) {
  struct stat status;
  if (::fstat(handle, &status) != 0) return false;
  return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) ||
         S_ISSOCK(status.st_mode);
}

bool PosixHost::IsStream(HostHandle handle) {
  struct stat status;
  if (::fstat(handle, &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

bool PosixHost::ReadWouldWait(HostHandle handle) {
  if (!waitable_.contains(handle)) return false;
  if (ReadsTypedKeys(handle)) return !TypedKeyWaiting();
  // Bytes there, or the end (POLLHUP), and the read returns at once. A
  // failed look counts as a wait: the console is then delivered first.
  pollfd ready{handle, POLLIN, 0};
  return ::poll(&ready, 1, 0) <= 0;
}

HostAnswer PosixHost::SetRawTransfer(HostHandle handle) {
  termios current;
  if (::tcgetattr(handle, &current) != 0) {
    // Only a terminal processes the bytes it passes.
    if (errno == ENOTTY || errno == EINVAL) return HostAnswer::Ok;
    return HandleFailure(errno, HostOperation::Opening);
  }
  termios raw = current;
  ::cfmakeraw(&raw);
  // Ctrl+C on a terminal that no keyboard watch reads must still raise
  // SIGINT, the break: the keys are the channel's data otherwise, and
  // nothing else could end a read that waits for them.
  if (!ReadsTypedKeys(handle)) raw.c_lflag |= ISIG;
  // Saved before the switch, so that every way out puts them back; a second
  // switch keeps the settings from before the first.
  // In the background job the terminal is left alone until the job is in
  // the foreground (a read from it stops the process before that).
  const bool now = posix_terminals::MayTouch(handle);
  if (!posix_terminals::Save(handle, current, raw, now)) return HostAnswer::OtherRefusal;
  raw_terminals_.insert(handle);
  if (now && posix_terminals::SetSettings(handle, raw) != 0) {
    const int error_number = errno;
    raw_terminals_.erase(handle);
    posix_terminals::PutBack(handle);
    return HandleFailure(error_number, HostOperation::Opening);
  }
  return HostAnswer::Ok;
}

std::optional<FileIdentity> PosixHost::IdentityOf(HostHandle handle) {
  struct stat status;
  if (::fstat(handle, &status) != 0) return std::nullopt;
  return IdentityFromStatus(status);
}

std::optional<FileIdentity> PosixHost::IdentityOf(const HostName& name) {
  std::string path;
  if (ResolveName(name, &path) != HostAnswer::Ok) return std::nullopt;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return IdentityFromStatus(status);
}

char PosixHost::CurrentDrive() { return HOST_DRIVE; }

HostAnswer PosixHost::CurrentDirectory(char drive, std::string* directory) {
  if (drive != HOST_DRIVE) return HostAnswer::PathNotFound;
  std::optional<std::string> working = WorkingDirectory();
  if (!working) return HostAnswer::OtherRefusal;
  directory->clear();
  for (char c : std::string_view(*working).substr(1)) {
    directory->push_back(c == '/' ? '\\' : ToUpperAscii(c));
  }
  return HostAnswer::Ok;
}

HostAnswer PosixHost::FindFiles(const HostName& pattern,
                                std::vector<std::string>* names) {
  names->clear();
  const PathSplit split = SplitLastComponent(pattern.path);
  if (split.last.find_first_of("*?") == std::string_view::npos) {
    // A plain name matches only the file that opening it would find, not
    // every name that differs from it in case.
    std::string path;
    if (HostAnswer answer = ResolveName(pattern, &path); answer != HostAnswer::Ok) {
      return answer;
    }
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      names->emplace_back(path.substr(path.rfind('/') + 1));
    }
    return HostAnswer::Ok;
  }
  std::string directory;
  if (HostAnswer answer = ResolveName({pattern.drive, std::string(split.directory)},
                                      &directory);
      answer != HostAnswer::Ok) {
    return answer;
  }
  DIR* stream = ::opendir(directory.c_str());
  // The directory itself is what is missing here, never just a file.
  if (stream == nullptr) return ClassifyErrno(errno, {HostOperation::Opening, false});
  const int directory_handle = ::dirfd(stream);
  HostAnswer answer = HostAnswer::Ok;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) answer = HandleFailure(errno, HostOperation::Reading);
      break;
    }
    if (!MatchesWildcard(split.last, entry->d_name)) continue;
    struct stat status;
    // A symbolic link is no ordinary file: deleting it would remove the
    // link (think of /dev/stdin), not the file it names.
    if (::fstatat(directory_handle, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      names->emplace_back(entry->d_name);
    }
  }
  ::closedir(stream);
  return answer;
}

namespace {

// The host path of a file that may be deleted: a regular file the user may
// write. unlink asks only the directory; a file the user may not write
// counts as read-only and stays.
HostAnswer DeletablePath(const HostName& name, std::string* path) {
  if (HostAnswer answer = ResolveName(name, path); answer != HostAnswer::Ok) {
    return answer;
  }
  struct stat status;
  if (::lstat(path->c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return S_ISDIR(status.st_mode) ? HostAnswer::AccessDenied : HostAnswer::FileNotFound;
  }
  if (::faccessat(AT_FDCWD, path->c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM)) {
    return HostAnswer::AccessDenied;
  }
  return HostAnswer::Ok;
}

}  // namespace

HostAnswer PosixHost::Delete(const HostName& name) {
  std::string path;
  if (HostAnswer answer = DeletablePath(name, &path); answer != HostAnswer::Ok) {
    return answer;
  }
  if (::unlink(path.c_str()) != 0) {
    return NameFailure(errno, HostOperation::Opening, path);
  }
  return HostAnswer::Ok;
}

HostAnswer PosixHost::DeleteIfEmpty(const HostName& name, bool* kept) {
  *kept = false;
  std::string path;
  if (HostAnswer answer = DeletablePath(name, &path); answer != HostAnswer::Ok) {
    return answer;
  }
  const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return NameFailure(errno, HostOperation::Opening, path);
  // A write lease is had only while no other process has the file open,
  // and while it is held an open by another process waits for it to be
  // given up (the close below), which the kernel reports as a lease break.
  // It tells of a break with a signal: SIGURG, which by default nobody
  // takes, in place of SIGIO, which would end the process.
  const bool leased = ::fcntl(file, F_SETSIG, SIGURG) == 0 &&
                      ::fcntl(file, F_SETLEASE, F_WRLCK) == 0;
  const bool open_elsewhere = !leased && (errno == EAGAIN || errno == EBUSY);
  auto unchanged = [&] {
    struct stat now;
    struct stat named;
    return ::fstat(file, &now) == 0 && now.st_size == 0 &&
           ::lstat(path.c_str(), &named) == 0 &&
           IdentityFromStatus(named) == IdentityFromStatus(now) &&
           (!leased || ::fcntl(file, F_GETLEASE) == F_WRLCK);
  };
  if (open_elsewhere || !unchanged()) {
    *kept = true;
    ::close(file);
    return HostAnswer::Ok;
  }
  if (::unlink(path.c_str()) != 0) {
    const int error_number = errno;
    ::close(file);
    return NameFailure(error_number, HostOperation::Opening, path);
  }
  // Bytes written between the last look and the unlink: only where no
  // lease was had. They go back under the name, in a file of its own.
  struct stat after;
  if (::fstat(file, &after) == 0 && after.st_size > 0) {
    *kept = true;
    const int restored = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                                after.st_mode & 07777);
    if (restored >= 0) {
      CopyBytes(file, restored);
      ::close(restored);
    }
  }
  ::close(file);
  return HostAnswer::Ok;
}

}  // namespace calshift
