/*
 * Keeps files as strings in a map and plays the failures that a test sets up in the public
 * members. Opening a path gives a MemoryFile that works on the map's entry, so a change made
 * through one handle is seen at once by the others. Many calls note themselves in events before
 * they can fail, so refused attempts are recorded too. Identities are given out per path on first
 * use and dropped when the file is removed or replaced.
 */
#include "testing/memory_file_system.h"

#include <algorithm>

#include "failure.h"

namespace bbsquote::testing {
namespace {

// Holds the path, not the content, and looks the entry up on each use: after a replace, an open
// handle sees the new content. The file system must outlive it.
class MemoryFile final : public File {
 public:
  MemoryFile(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  ~MemoryFile() override {
    // close() clears open_, so a file closed by hand is not counted down twice.
    if (open_) --fs_.open_now;
  }
  std::uint64_t size() override { return content().size(); }
  std::size_t read_at(std::uint64_t offset, std::span<char> out) override {
    const std::string& c = content();
    // Reading at or past the end gives 0 bytes. Near the end the read is short: with 10 bytes,
    // offset 8 and room for 4, it gives 2.
    if (offset >= c.size()) return 0;
    const std::size_t n = std::min<std::size_t>(out.size(), c.size() - offset);
    std::copy_n(c.data() + offset, n, out.data());
    return n;
  }
  void write_at(std::uint64_t offset, std::string_view bytes) override {
    if (fs_.refuse_write.contains(path_)) throw Failure(path_ + ": No space left on device");
    std::string& c = content();
    // A gap before the offset is filled with zero bytes: writing 2 bytes at 5 into a 3-byte file
    // makes it 7 long, with bytes 3 and 4 zero.
    if (c.size() < offset + bytes.size()) c.resize(offset + bytes.size(), '\0');
    c.replace(offset, bytes.size(), bytes);
  }
  void truncate(std::uint64_t size) override { content().resize(size); }
  void append(std::string_view bytes) override { write_at(content().size(), bytes); }
  bool lock(std::chrono::milliseconds) override {
    // Answers at once, whatever the time allowed, and keeps no lock of its own: only
    // locked_elsewhere makes it fail.
    fs_.events.push_back("lock " + path_);
    return !fs_.locked_elsewhere.contains(path_);
  }
  void close() override {
    if (open_) --fs_.open_now;
    open_ = false;
  }
  FileIdentity identity() override { return fs_.regular_file(path_)->identity; }

 private:
  std::string& content() { return fs_.files.at(path_); }
  MemoryFileSystem& fs_;
  std::string path_;
  bool open_ = true;
};

}  // namespace

std::vector<std::string> MemoryFileSystem::list_directory(
    const std::string& directory, const std::function<bool(std::string_view)>& keep) {
  ++listings;
  if (!directory.empty() && !directories.contains(directory)) {
    throw Failure(directory + ": No such file or directory");
  }
  // The empty name is the current directory, whose prefix matches every path.
  const std::string prefix = directory.empty() ? "" : directory + "/";
  std::set<std::string> names;
  auto add = [&](const std::string& path) {
    if (path.size() > prefix.size() && path.starts_with(prefix)) {
      const std::string rest = path.substr(prefix.size());
      // Only the first part below the directory counts, so TEXT/A and TEXT/B both give TEXT, which
      // the set holds once.
      const std::string name = rest.substr(0, rest.find('/'));
      if (keep(name)) names.insert(name);
    }
  };
  for (const auto& [path, content] : files) add(path);
  for (const auto& path : directories) add(path);
  if (list_in_reverse) return {names.rbegin(), names.rend()};
  return {names.begin(), names.end()};
}

bool MemoryFileSystem::exists(const std::string& path) {
  return files.contains(path) || directories.contains(path) || links.contains(path);
}

bool MemoryFileSystem::is_link(const std::string& path) {
  return links.contains(path);
}

std::optional<RegularFile> MemoryFileSystem::regular_file(const std::string& path) {
  check(path);
  const auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  // try_emplace takes next_id_ only if the path has no identity yet. Getting that number back
  // means it was just used, so the counter moves on and no two paths share one.
  const auto id = ids_.try_emplace(path, next_id_).first->second;
  if (id == next_id_) ++next_id_;
  return RegularFile{it->second.size(), {1, id}};
}

std::unique_ptr<File> MemoryFileSystem::open(const std::string& path, OpenMode mode) {
  events.push_back("open " + path);
  check(path);
  // A link may be opened for reading, but not in the modes that can write.
  if (mode != OpenMode::read && links.contains(path)) throw Failure(path + ": Is a symbolic link");
  if (!files.contains(path)) {
    if (mode != OpenMode::update_create) throw Failure(path + ": No such file or directory");
    // Only update_create gets here. A new file needs its parent in directories; a path without a
    // slash lies in the current directory and needs none.
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && !directories.contains(path.substr(0, slash))) {
      throw Failure(path + ": No such file or directory");
    }
    files[path];
  }
  // Counted after the checks that throw, so a refused open does not raise open_now.
  most_open = std::max(most_open, ++open_now);
  return std::make_unique<MemoryFile>(*this, path);
}

void MemoryFileSystem::remove(const std::string& path) {
  events.push_back("remove " + path);
  if (files.erase(path) == 0) throw Failure(path + ": No such file or directory");
  // A file made later under this name gets a new identity.
  ids_.erase(path);
}

std::unique_ptr<BoardLock> MemoryFileSystem::try_lock_board(const std::string& directory) {
  events.push_back("lock " + directory);
  if (const auto it = refuse_lock.find(directory); it != refuse_lock.end()) {
    throw Failure(board_lock_path(directory) + ": " + it->second);
  }
  // Runs before the test for another holder, so a test can change the board, or have the lock
  // taken, at just this moment.
  if (on_board_lock) on_board_lock(directory);
  if (locked_elsewhere.contains(board_lock_path(directory))) return nullptr;
  return std::make_unique<BoardLock>();
}

bool MemoryFileSystem::same_file(const std::string& entry, const std::string& path) {
  // Compares names only: two different paths are never the same file here.
  return entry == path && exists(path);
}

FileSystem::Look MemoryFileSystem::look(const std::string& path) {
  if (!exists(path)) return {};
  // Links lead nowhere here; every other path is a file of its own.
  const auto id = ids_.try_emplace(path, next_id_).first->second;
  if (id == next_id_) ++next_id_;
  if (links.contains(path)) return {Entry::link, {1, id}, std::nullopt, 1};
  return {Entry::other, {1, id}, FileIdentity{1, id}, 1};
}

void MemoryFileSystem::replace(const std::string& path, std::string_view content,
                               const ReplaceOptions& options) {
  events.push_back("replace " + path);
  replace_options.push_back(options);
  // The temporary file is made beside the target.
  const auto slash = path.rfind('/');
  if (slash != std::string::npos && !directories.contains(path.substr(0, slash))) {
    throw Failure(path + ": No such file or directory");
  }
  if (refuse_write.contains(path)) throw Failure(path + ": No space left on device");
  // A link is left out because the link itself gets replaced, not what it leads to.
  if (options.only_writable_file && files.contains(path) && !links.contains(path)) check(path);
  links.erase(path);
  files[path] = std::string(content);
  ids_.erase(path);  // a new file, renamed into the name
  // Comes last because this failure leaves the new content in place, unlike those above, which
  // leave the old.
  if (const auto it = unflushed.find(path); it != unflushed.end()) {
    throw Failure::after_change("the directory could not be flushed to disk: " + it->second);
  }
}

void MemoryFileSystem::check(const std::string& path) {
  const auto it = refuse_open.find(path);
  if (it != refuse_open.end()) throw Failure(path + ": " + it->second);
}

}  // namespace bbsquote::testing
