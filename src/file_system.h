// The file system as the run sees it: small enough to fake in tests, so that every failure path
// can be driven without touching a disk.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board_lock.h"
#include "file_identity.h"
#include "replace.h"

namespace bbsquote {

/// Every mode opens regular files only, and walks the directories on the way under the one link
/// rule of replace_file().
enum class OpenMode {
  read,           ///< an existing regular file, read only; a symbolic link followed where the
                  ///< link rule allows
  update_create,  ///< read and write anywhere, created when missing; a symbolic link is
                  ///< followed where the link rule allows, to an existing file only; a file
                  ///< with other names (hard links) is refused
};

/// A regular file as found at a path: its length, and what tells it from any other file that
/// may be there later.
struct RegularFile {
  std::uint64_t size = 0;
  FileIdentity identity;
  bool same_file(const RegularFile& other) const { return identity == other.identity; }
};

/// An open file. Every error is thrown as Failure naming the file.
class File {
 public:
  virtual ~File() = default;
  virtual std::uint64_t size() = 0;
  /// Reads up to out.size() bytes at `offset`; returns how many, 0 at the end of the file.
  virtual std::size_t read_at(std::uint64_t offset, std::span<char> out) = 0;
  /// Writes all of `bytes` at `offset`.
  virtual void write_at(std::uint64_t offset, std::string_view bytes) = 0;
  virtual void truncate(std::uint64_t size) = 0;
  /// Writes `bytes` at the end of the file, as it is at that moment, in one write.
  virtual void append(std::string_view bytes) = 0;
  /// Takes an exclusive lock on the lock range (board_lock.h), held until the file is closed,
  /// waiting at most `patience` for whoever holds it; false when it could not be had in time.
  virtual bool lock(std::chrono::milliseconds patience) = 0;
  /// Closes the file, reporting what the system reports then; the destructor closes silently.
  virtual void close() = 0;
  /// The file this is, as the open found it.
  virtual FileIdentity identity() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// The names in `directory` ("" is the current directory), without "." and "..", that `keep`
  /// accepts; the others are passed over as they are read, never held.
  virtual std::vector<std::string> list_directory(
      const std::string& directory, const std::function<bool(std::string_view)>& keep) = 0;
  /// True when something of any kind is at `path`.
  virtual bool exists(const std::string& path) = 0;
  /// True when `path` itself is a symbolic link (on Windows, a reparse point).
  virtual bool is_link(const std::string& path) = 0;
  /// What is at a path itself, as exists() and is_link() say.
  enum class Entry { none, link, other };
  /// What is at a path, told apart from every other file: the entry itself and the file it
  /// leads to.
  struct Look {
    Entry kind = Entry::none;
    FileIdentity itself;  ///< the entry's own: a link's, for a link
    /// The file reached through it: `itself` for no link, nothing for a link to nothing.
    std::optional<FileIdentity> file;
    /// How many names the entry's own file has (hard links), 0 where that is not known.
    std::uint64_t names = 0;
    /// Whether the two share an entry or a file, so that a write through the one may change
    /// what the other holds; never when either is missing.
    bool shares_with(const Look& other) const {
      if (kind == Entry::none || other.kind == Entry::none) return false;
      const auto in_other = [&other](const FileIdentity& id) {
        return id == other.itself || (other.file && id == *other.file);
      };
      return in_other(itself) || (file && in_other(*file));
    }
  };
  /// What is at `path`: one look, and a second for a link, to the file it leads to.
  virtual Look look(const std::string& path) = 0;
  /// The regular file at `path`, through a symbolic link where the link rule allows, or nullopt
  /// when nothing is there. Anything else in its place (a directory, a FIFO), a link the rule
  /// does not follow or a file that cannot be opened is a Failure.
  virtual std::optional<RegularFile> regular_file(const std::string& path) = 0;
  /// regular_file()'s length alone.
  std::optional<std::uint64_t> regular_file_size(const std::string& path) {
    const auto file = regular_file(path);
    return file ? std::optional<std::uint64_t>(file->size) : std::nullopt;
  }
  /// When `path` leads to its file only through a symbolic link the link rule does not follow,
  /// the Failure that says which link it is and whose; nullopt otherwise, and always where no
  /// such rule applies.
  virtual std::optional<std::string> refused_link(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;
  /// Removes the entry at `path`; a symbolic link there is a Failure, not removed.
  virtual void remove(const std::string& path) = 0;
  /// True when replacing the entry at `entry` (a link there itself, not what it leads to) would
  /// change the file at `path`, followed through a link or not; false when either is missing.
  virtual bool same_file(const std::string& entry, const std::string& path) = 0;
  /// The board's lock in `directory` (board_lock.h) if nobody holds it at this moment, nullptr
  /// when somebody does; made when missing. Where no lock can ever be had (a link or a directory
  /// at the lock file's name, no right to make or open it, no locks on the file system) it is a
  /// Failure that says why.
  virtual std::unique_ptr<BoardLock> try_lock_board(const std::string& directory) = 0;
  /// Replaces the file at `path` with `content` in one step, as replace_file() does.
  virtual void replace(const std::string& path, std::string_view content,
                       const ReplaceOptions& options = {}) = 0;

  /// Given the file as it is (nullptr when there is none), the bytes to put in its place, or
  /// nullopt to leave it as it is.
  using Change = std::function<std::optional<std::string>(File* old)>;
  /// Replaces the file at `path` in one step, as replace() does, with what `change` makes of
  /// it. Where the link rule applies, the file is opened once in the directory the walk found,
  /// no link at its name followed, and the new file takes its name there only while it is still
  /// the file read; another in its place by then is a Failure. The default reads and replaces
  /// by path.
  virtual void rewrite(const std::string& path, const Change& change,
                       const ReplaceOptions& options) {
    std::unique_ptr<File> old;
    if (regular_file(path)) old = open(path, OpenMode::read);
    const std::optional<std::string> content = change(old.get());
    if (old) old->close();
    if (content) replace(path, *content, options);
  }
};

/// Another file system passed on whole: a host that changes a few of its answers derives from
/// this and overrides those alone, so that a question added to FileSystem reaches the real one
/// instead of a default built from other calls.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}
  std::vector<std::string> list_directory(
      const std::string& directory, const std::function<bool(std::string_view)>& keep) override {
    return inner_.list_directory(directory, keep);
  }
  bool exists(const std::string& path) override { return inner_.exists(path); }
  bool is_link(const std::string& path) override { return inner_.is_link(path); }
  Look look(const std::string& path) override { return inner_.look(path); }
  std::optional<RegularFile> regular_file(const std::string& path) override {
    return inner_.regular_file(path);
  }
  std::optional<std::string> refused_link(const std::string& path) override {
    return inner_.refused_link(path);
  }
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    return inner_.open(path, mode);
  }
  void remove(const std::string& path) override { inner_.remove(path); }
  bool same_file(const std::string& entry, const std::string& path) override {
    return inner_.same_file(entry, path);
  }
  std::unique_ptr<BoardLock> try_lock_board(const std::string& directory) override {
    return inner_.try_lock_board(directory);
  }
  void replace(const std::string& path, std::string_view content,
               const ReplaceOptions& options) override {
    inner_.replace(path, content, options);
  }
  void rewrite(const std::string& path, const Change& change,
               const ReplaceOptions& options) override {
    inner_.rewrite(path, change, options);
  }

 protected:
  FileSystem& inner_;
};

/// The host's own file system.
std::unique_ptr<FileSystem> make_system_file_system();

}  // namespace bbsquote
