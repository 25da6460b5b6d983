#include "dry_run.h"

#include <algorithm>
#include <cerrno>

#include "board_files.h"
#include "console.h"
#include "failure.h"
#include "failure_screen.h"
#include "keyboard.h"
#include "path_parts.h"
#include "run_sequence.h"

namespace bbsquote::tool {
namespace {

// A file opened for writing: what it held is read from the real file, what is written is kept
// here, so that a run reading back its own write sees it.
class RecordedFile final : public File {
 public:
  RecordedFile(std::unique_ptr<File> real, DryRun& run, std::string path)
      : real_(std::move(real)), run_(run), path_(std::move(path)) {
    size_ = real_ ? real_->size() : 0;
  }
  std::uint64_t size() override { return size_; }
  std::size_t read_at(std::uint64_t offset, std::span<char> out) override {
    if (offset >= size_ || !real_) return 0;
    return real_->read_at(offset, out.first(std::min<std::size_t>(out.size(), size_ - offset)));
  }
  void write_at(std::uint64_t offset, std::string_view bytes) override {
    written();
    size_ = std::max<std::uint64_t>(size_, offset + bytes.size());
  }
  void truncate(std::uint64_t size) override { size_ = size; }
  void append(std::string_view bytes) override { write_at(size_, bytes); }
  bool lock(std::chrono::milliseconds) override { return true; }
  void close() override {
    if (real_) real_->close();
  }
  FileIdentity identity() override {
    if (!real_) throw Failure(path_ + " is not made until the run writes it");
    return real_->identity();
  }

 private:
  void written() {
    if (std::find(run_.logged.begin(), run_.logged.end(), path_) == run_.logged.end()) {
      run_.logged.push_back(path_);
    }
  }
  std::unique_ptr<File> real_;
  DryRun& run_;
  std::string path_;
  std::uint64_t size_ = 0;
};

// A write refused in thought: why, in check's words, and what the run was told.
struct Refusal {
  std::string cause;
  std::string said;
};

class DryRunFileSystem final : public FileSystem {
 public:
  DryRunFileSystem(FileSystem& real, FileProbe& probe, DryRun& run)
      : real_(real), probe_(probe), run_(run) {}

  std::vector<std::string> list_directory(
      const std::string& directory, const std::function<bool(std::string_view)>& keep) override {
    return real_.list_directory(directory, keep);
  }
  bool exists(const std::string& path) override { return real_.exists(path); }
  bool is_link(const std::string& path) override { return real_.is_link(path); }
  std::optional<RegularFile> regular_file(const std::string& path) override {
    return real_.regular_file(path);
  }
  std::optional<std::string> refused_link(const std::string& path) override {
    return real_.refused_link(path);
  }

  // Taken as the run would take it, but only in thought: nothing is made or held, and the lock
  // is taken to be free, as it is when no command of the tool is running.
  std::unique_ptr<BoardLock> try_lock_board(const std::string& directory) override {
    const std::string path = board_lock_path(directory);
    const auto refuse_lock = [this, &path](std::string_view why) {
      refuse(lock_failure(path, why).what());
    };
    if (real_.is_link(path)) refuse_lock(not_regular_words(NotRegular::link));
    FileStatus status;
    try {
      status = probe_.status(path);
    } catch (const Failure& failure) {
      refuse(failure.what() + std::string(kLockCannotBeTaken));
    }
    if (status.kind == FileStatus::Kind::missing) {
      may_create_in(directory);
    } else if (status.kind != FileStatus::Kind::regular) {
      refuse_lock(not_regular_words(
          status.kind == FileStatus::Kind::directory ? NotRegular::directory : NotRegular::other));
    } else if (!probe_.may_write(path)) {
      refuse(denied(path) + std::string(kLockCannotBeTaken));
    }
    return std::make_unique<BoardLock>();
  }

  /// Every refusal so far, the first first.
  const std::vector<Refusal>& refusals() const { return refusals_; }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    if (mode == OpenMode::read) return real_.open(path, mode);
    const std::string target = walk(path, AtLink::follow);
    const FileStatus status = probe_.status(target);
    if (status.kind == FileStatus::Kind::missing) {
      if (target != path) refuse(system_failure(path, ENOENT).what());
      may_create_in(directory_of(target), path);
      return std::make_unique<RecordedFile>(nullptr, run_, target);
    }
    refuse_unless_writable_file(path, target, status);
    if (status.names != 1) refuse(not_regular_failure(path, NotRegular::other_names).what());
    return std::make_unique<RecordedFile>(real_.open(target, OpenMode::read), run_, target);
  }

  void remove(const std::string& path) override {
    if (!probe_.may_write(directory_of(path))) refuse(denied(path));
    run_.removed.push_back(path);
  }

  Look look(const std::string& path) override { return real_.look(path); }
  bool same_file(const std::string& entry, const std::string& path) override {
    return real_.same_file(entry, path);
  }

  void replace(const std::string& given, std::string_view, const ReplaceOptions& options) override {
    std::string path = given;
    if (options.follow_own_link) {
      try {
        path = probe_.own_link_target(given).value_or(given);
      } catch (const Failure& failure) {
        refuse(failure.what());
      }
    }
    const FileStatus status = [&] {
      try {
        return probe_.status(path);
      } catch (const Failure&) {
        return FileStatus{};  // a link that leads nowhere, say: the rename puts a file there
      }
    }();
    // As the run's replace asks it, before it makes anything.
    if (options.only_writable_file && path == given && !real_.is_link(given) &&
        status.kind != FileStatus::Kind::missing) {
      refuse_unless_writable_file(given, given, status);
    }
    may_create_in(directory_of(path), path);
    walk(path, AtLink::replace);
    if (status.kind == FileStatus::Kind::directory) {
      refuse(not_regular_failure(path, NotRegular::directory).what());
    }
    run_.replaced = path;
  }

 private:
  // `path`, when given, is the file to be made there, which a refusal names as the run would.
  void may_create_in(const std::string& directory, const std::string& path = "") {
    FileStatus status;
    try {
      status = probe_.status(directory);
    } catch (const Failure&) {
      status = {};
    }
    if (status.kind != FileStatus::Kind::directory) {
      refuse("directory " + directory + " does not exist");
    }
    if (probe_.may_write(directory)) return;
    if (read_only(directory)) refuse(system_failure(path.empty() ? directory : path, EROFS).what());
    refuse("directory " + directory + " does not let a new file in",
           path.empty() ? "" : denied(path));
  }

  // The run's write to `target` (`path` as the run names it) fails unless a regular file the
  // process may write is there, `status` says.
  void refuse_unless_writable_file(const std::string& path, const std::string& target,
                                   const FileStatus& status) {
    if (status.kind != FileStatus::Kind::regular) {
      refuse(not_regular_failure(path, status.kind == FileStatus::Kind::directory
                                           ? NotRegular::directory
                                           : NotRegular::other)
                 .what());
    }
    if (!probe_.may_write(target)) {
      if (read_only(target)) refuse(denied(path));
      refuse(path + " cannot be written", denied(path));
    }
  }

  // A file system mounted read-only refuses a write before the rights are looked at.
  bool read_only(const std::string& path) {
    const auto space = probe_.free_space(path);
    return space && space->read_only;
  }

  // What a write does with a link at the end of its path.
  enum class AtLink { follow, replace };

  // Where a write to `path` goes under the link rule: `path` itself, or where a link the rule
  // follows leads; a link the rule refuses is the write's failure.
  std::string walk(const std::string& path, AtLink at_link) {
    try {
      probe_.shared_directories(path);
      if (at_link == AtLink::replace || !real_.is_link(path)) return path;
      return probe_.rewrite_target(path);
    } catch (const Failure& failure) {
      refuse(failure.what());
    }
  }

  // What the run's write to `path` would end in where the rights or the mount refuse it, in
  // the system's words.
  std::string denied(const std::string& path) {
    return system_failure(path, read_only(path) ? EROFS : EACCES).what();
  }

  // The run is told the system's words (`said`) where they differ from the cause check gives.
  [[noreturn]] void refuse(const std::string& cause, const std::string& said = "") {
    refusals_.push_back({cause, said.empty() ? cause : said});
    throw Failure(refusals_.back().said);
  }

  FileSystem& real_;
  FileProbe& probe_;
  DryRun& run_;
  std::vector<Refusal> refusals_;
};

}  // namespace

DryRun dry_run(FileSystem& files, FileProbe& probe, Clock& clock) {
  DryRun run;
  DryRunFileSystem recorded(files, probe, run);
  NoScreen console;
  NoWait keyboard;
  Host host{recorded, console, keyboard, clock};
  host.report = [&run, &recorded](const RunOutcome& outcome) {
    run.outcome = outcome;
    std::vector<Refusal> refusals = recorded.refusals();
    // A refusal in the failure path is the diagnostic the run ended in; the first one before it
    // is why the run failed.
    if (outcome.screen && outcome.diagnostic && !refusals.empty() &&
        refusals.back().said == *outcome.diagnostic) {
      refusals.pop_back();
    }
    if (!refusals.empty()) run.outcome.cause = refusals.front().cause;
  };
  bbsquote::run(host);
  return run;
}

DryFailure dry_fail(FileSystem& files, FileProbe& probe) {
  DryRun run;
  DryRunFileSystem recorded(files, probe, run);
  NoScreen console;
  NoWait keyboard;
  DosNames names = board_names(recorded);
  DryFailure failure;
  try {
    fail(recorded, console, keyboard, names, kQuoteFileName);
  } catch (const Failure& diagnostic) {
    failure.diagnostic = diagnostic.what();
  }
  if (!run.logged.empty()) failure.logged = run.logged.front();
  return failure;
}

}  // namespace bbsquote::tool
