// The command lines the page shows, as a terminal takes them: pasted into a
// shell, each runs as shown.

// A shell-safe spelling of one argument: as it is when every character is
// one no shell reads ('#' too, but not first, where it starts a comment),
// else in single quotes.
function quoted(arg) {
  return /^[\w@%+=:,./-][\w@%+=:,./#-]*$/.test(arg) ? arg : `'${arg.replace(/'/g, `'\\''`)}'`;
}

export function commandLine(args) {
  return ['ambrix-ir', ...args].map(quoted).join(' ');
}
