#pragma once

// The Windows counterpart of strace's fault injection, for the log kill test under Wine: the
// program's own calls of the file functions a save makes go through a counter, which ends the
// process (as a kill would) just before the Nth of them, or lists them all at exit.
//   KillAtCall(0) lists each call on stdout, one name a line, when the process exits.
//   KillAtCall(n) terminates the process with exit code 137 just before the nth call; with n one
//   more than the calls made, after the last of them, at exit.
void KillAtCall(int n);
