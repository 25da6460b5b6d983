#include "service_check.h"

#include "as_user.h"
#include "failure.h"
#include "process.h"
#include "systemctl.h"

namespace bbsquote::tool {
namespace {

// The sandbox's advice joined to the line that says why the run fails, unless it says it.
void advise(std::string& report, const std::string& advice) {
  if (report.find(advice) != std::string::npos) return;
  const std::size_t fail = report.starts_with("FAIL  ") ? 0 : report.find("\nFAIL  ");
  if (fail == std::string::npos) {
    report += "warn  " + advice + "\n";
    return;
  }
  const std::size_t end = report.find('\n', fail + 1);
  report.insert(end == std::string::npos ? report.size() : end, ": " + advice);
}

}  // namespace

FoundSandbox find_sandbox(FileProbe& probe, const std::string& named) {
  std::string unit = named;
  if (unit.empty()) {
    const auto installed = installed_package_unit();
    if (!installed) return {};
    unit = *installed;
  }
  unit = board_unit(unit, probe.canonical_path("."));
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
    for (auto& path : sandbox.read_write) path = probe.canonical_path(path);
    const std::string report = "ok    sandbox of " + unit +
                               ": ProtectSystem=" + properties["ProtectSystem"] +
                               " ProtectHome=" + properties["ProtectHome"] +
                               " ReadWritePaths=" + properties["ReadWritePaths"] + "\n";
    return {std::move(sandbox), report};
  } catch (const Failure& failure) {
    return {std::nullopt, "note  " + std::string(failure.what()) + without};
  }
}

CheckResult check_in_sandbox(Context& context, const std::optional<Sandbox>& sandbox,
                             CheckResult (*check)(Context&)) {
  if (!sandbox) return check(context);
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
  CheckResult result = check(inside);
  if (probe.write_advice()) advise(result.report, *probe.write_advice());
  return result;
}

CheckResult check_as_service(Context& context, const ServiceOptions& options,
                             CheckResult (*check)(Context&)) {
  const FoundSandbox found = find_sandbox(context.probe, options.unit);
  if (options.user.empty()) {
    CheckResult result = check_in_sandbox(context, found.sandbox, check);
    result.report.insert(0, found.report);
    return result;
  }
  const Answer answer = answer_as_user(options.user, [&] {
    Context as_user = context;
    as_user.as_root = running_as_root();
    const CheckResult result = check_in_sandbox(as_user, found.sandbox, check);
    return Answer{result.report, result.would_write};
  });
  return {found.report + "note  checked as the user " + options.user + "\n" + answer.text,
          answer.yes};
}

}  // namespace bbsquote::tool
