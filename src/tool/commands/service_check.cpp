/*
 * Lets check look at a board as its service would. find_sandbox turns a unit's systemctl
 * properties into a Sandbox plus a report line; in_sandbox takes that optional sandbox and runs a
 * step behind a probe that applies it. answer_as_service_user separately changes the user a
 * question is answered as.
 */
#include "service_check.h"

#include "as_user.h"
#include "failure.h"
#include "process.h"
#include "systemctl.h"

namespace bbsquote::tool {
FoundSandbox find_sandbox(FileProbe& probe, const std::string& named) {
  std::string unit = named;
  if (unit.empty()) {
    // With no unit named or installed, both the sandbox and the report stay empty, so in_sandbox
    // then runs its step unconfined.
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
  // A Failure while reading the properties ends as a note, so the check goes on without a sandbox.
  try {
    Sandbox sandbox = sandbox_from_properties(unit, properties);
    // The mounts are made where the links lead, as the probe's paths are taken.
    for (auto& path : sandbox.read_write) path = probe.canonical_path(path);
    // Shows ReadWritePaths as systemctl gave it, not the canonical paths now in the sandbox.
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
  // Lives only for this call, so `step` must not keep the context it is handed.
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
  // Asked only after the step, since the advice comes from writes the probe refused during it.
  return probe.write_advice();
}

Answer answer_as_service_user(const std::string& user, const Context& context,
                              const std::function<Answer(Context&)>& question) {
  return answer_as_user(user, [&] {
    Context as_user = context;
    // Taken inside the callback, where the process already runs as `user`; the copied value
    // describes the caller.
    as_user.as_root = running_as_root();
    return question(as_user);
  });
}

}  // namespace bbsquote::tool
