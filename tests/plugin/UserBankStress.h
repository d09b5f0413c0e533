#pragma once

// The child processes of the USER bank's multi-process tests: the test binary runs itself
// with one of these flags and a side ('A' or 'B'), in the HOME its parent gave it.
namespace userBankStress
{

// Saves this side's bank over and over and checks after every save that the file reads back as
// one side's complete bank.
constexpr const char* kSaveAndCheckFlag = "--user-bank-stress-child";

// Saves the two sides' banks in turn, for ever, after writing one byte to its standard output
// to say that it has started; its parent kills it.
constexpr const char* kSaveForeverFlag = "--user-bank-save-forever";

// For each line it reads (a path under the bank's folder), saves this side's bank to that file
// and writes what it then reads back from it: 'A', 'B' or '?', or '!' when the save failed.
constexpr const char* kFirstSavesFlag = "--user-bank-first-saves";

// Runs the child that flag names and returns its exit code.
int runChild (const char* flag, char side);

} // namespace userBankStress
