#include "service_check.h"

#include <filesystem>

#include "failure.h"
#include "process.h"
#include "systemctl.h"

namespace bbsquote::tool {
namespace {

constexpr const char* kPackageUnit = "bbsquote@.service";

std::string board_directory() {
  std::error_code ignored;
  return std::filesystem::current_path(ignored).generic_string();
}

}  // namespace

FoundSandbox find_sandbox(const std::string& named) {
  std::string unit = named;
  if (unit.empty()) {
    const auto installed = installed_package_unit();
    if (!installed) return {};
    unit = *installed;
  }
  unit = board_unit(unit, board_directory());
  const UnitShown shown =
      show_unit(unit, {"LoadState", "ProtectSystem", "ProtectHome", "ReadWritePaths"});
  const std::string without = ": checked without its sandbox\n";
  if (!shown.output) {
    return {std::nullopt,
            "note  systemctl cannot show " + unit + " (" + shown.why_not + ")" + without};
  }
  auto properties = parse_unit_properties(*shown.output);
  if (properties["LoadState"] != "loaded") {
    return {std::nullopt, "note  " + unit + " is not loaded (LoadState=" + properties["LoadState"] +
                              ")" + without};
  }
  try {
    Sandbox sandbox = sandbox_from_properties(unit, properties);
    // The mounts are made where the links lead, as the probe's paths are taken.
    for (auto& path : sandbox.read_write) {
      std::error_code ignored;
      path = std::filesystem::weakly_canonical(path, ignored).generic_string();
    }
    const std::string report = "ok    sandbox of " + unit +
                               ": ProtectSystem=" + properties["ProtectSystem"] +
                               " ProtectHome=" + properties["ProtectHome"] +
                               " ReadWritePaths=" + properties["ReadWritePaths"] + "\n";
    return {std::move(sandbox), report};
  } catch (const Failure& failure) {
    return {std::nullopt, "note  " + std::string(failure.what()) + without};
  }
}

std::optional<std::string> in_sandbox(Context& context, const std::optional<Sandbox>& sandbox,
                                      const std::function<void(Context&)>& step) {
  if (!sandbox) {
    step(context);
    return std::nullopt;
  }
  SandboxedFileProbe probe(context.probe, *sandbox);
  Context inside{context.files,
                 context.writer,
                 probe,
                 context.clock,
                 context.codec,
                 context.out,
                 context.wait_for_key,
                 context.open_text,
                 context.as_root,
                 {}};
  step(inside);
  return probe.write_advice();
}

Answer answer_as_service_user(const std::string& user, const Context& context,
                              const std::function<Answer(Context&)>& question) {
  return answer_as_user(user, [&] {
    Context as_user = context;
    as_user.as_root = running_as_root();
    return question(as_user);
  });
}

std::optional<std::string> outside_board_warning(const std::string& directory) {
  if (!has_systemctl()) return std::nullopt;
  namespace fs = std::filesystem;
  std::error_code ignored;
  const std::string board = board_directory();
  const std::string where =
      fs::weakly_canonical(fs::absolute(directory, ignored), ignored).generic_string();
  if (is_within(board, where)) return std::nullopt;
  const std::string unit = board_unit(kPackageUnit, board);
  return "warning: the bulletin's directory " + where + " is outside the board: the package's " +
         "service may write only inside the board unless ReadWritePaths= is extended (add " +
         "ReadWritePaths=" + where + " with `systemctl edit " + unit + "`)";
}

}  // namespace bbsquote::tool
