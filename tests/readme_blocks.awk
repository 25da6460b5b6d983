# Prints the command blocks of a Markdown file, in order, each line as a reader would type it.
# A block under a comment "<!-- run: WHERE -->" belongs to the test named WHERE; one under
# "<!-- not run: WHY -->" is never printed; any other block must be a `sh` block. -v where=LIST
# names the blocks to print, comma-separated, an empty name for the unmarked ones: "" prints
# those alone, ",systemd" those and the systemd test's, in the order they come. A block of
# another kind left unmarked is an error, so that nothing a reader may type goes untried by
# mistake.
function marker(line) {
  if (line ~ /^ *<!-- not run: .* -->$/) return "-"
  if (line ~ /^ *<!-- run: [a-z]+ -->$/) {
    sub(/^ *<!-- run: /, "", line)
    sub(/ -->$/, "", line)
    return line
  }
  return ""
}
BEGIN {
  inside = 0
  previous = ""
  if (split(where, names, ",") == 0) wanted[""] = 1
  for (i in names) wanted[names[i]] = 1
}
!inside && /^ *```/ {
  inside = 1
  indent = match($0, /[^ ]/) - 1
  kind = substr($0, indent + 4)
  owner = marker(previous)
  if (owner == "" && kind != "sh") {
    printf "%s:%d: a ```%s block with no run: or not run: comment before it\n", FILENAME, NR, kind > "/dev/stderr"
    failed = 1
  }
  selected = owner in wanted
  next
}
inside && /^ *```$/ { inside = 0; previous = ""; next }
inside { if (selected) print substr($0, indent + 1); next }
/[^ ]/ { previous = $0 }
END { exit failed }
