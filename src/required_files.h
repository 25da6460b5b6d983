// The check that an input file is there before the run reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "failure.h"
#include "file_system.h"

namespace bbsquote {

/// An input file found there, open to read, and its size as the test found it; none when it is
/// not there.
struct PresentFile {
  std::unique_ptr<File> file;
  std::uint64_t size = 0;
  explicit operator bool() const { return file != nullptr; }
};

/// The file at host path `path`, open to read, when it exists and is not empty, so that the run
/// reads what it tested; none otherwise. An empty one is removed,
/// under the board's lock taken without waiting, when it is still the same empty file then; with
/// the lock busy or out of reach, or another file there by then, it is left, and so is a symbolic
/// link to an empty file. A symbolic link the link rule does not follow is no file there:
/// `refused` is told why. A file that cannot be examined (a directory in its place, no access) or
/// removed is a Failure.
/// `there`, when given, is told whether anything was at `path` as it was tested.
PresentFile present_removing_empty(FileSystem& files, const std::string& path,
                                   const std::function<void(const Failure&)>& refused = nullptr,
                                   bool* there = nullptr);

}  // namespace bbsquote
