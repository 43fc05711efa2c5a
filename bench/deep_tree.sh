# SPDX-FileCopyrightText: 2026 The startoffset authors
# SPDX-License-Identifier: MIT

# Deep trees for the batch's walk, sourced by its benchmark and its check.
# make_deep DIR LEVELS NAME SIBLINGS EVERY: LEVELS directories NAME, each
# inside the one before, under DIR; with SIBLINGS, beside each one a
# directory of the same length that sorts after it; the example's files
# in the bottom one, and with EVERY in every one of the chain. Made one
# level at a time (a path this deep is longer than the system takes).
make_deep() {
  perl -e '
    my ($dir, $levels, $name, $siblings, $every) = @ARGV;
    my $sibling = "~" . substr($name, 1);
    chdir $dir or die "$dir: $!";
    for my $level (1 .. $levels) {
      mkdir $name or die "$level: $!";
      if ($siblings) { mkdir $sibling or die "$level: $!"; }
      chdir $name or die "$level: $!";
      if ($every || $level == $levels) {
        open(my $fft, ">", "fft.txt") or die; print $fft "7\r\n143512\r\n"; close $fft;
        open(my $sr, ">", "sr.txt") or die; print $sr "44100\r\n4096\r\n100\r\n"; close $sr;
      }
    }' "$@"
}

# peak_kib COMMAND...: runs the command (its output to /dev/null); prints
# its peak resident memory in KiB, as GNU time measures it, and fails as
# the command fails.
peak_kib() {
  local out
  out=$(mktemp)
  if ! /usr/bin/time -f '%M' -o "$out" "$@" >/dev/null; then
    rm -f "$out"
    return 1
  fi
  tail -n 1 "$out"
  rm -f "$out"
}
