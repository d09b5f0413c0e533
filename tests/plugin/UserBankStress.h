#pragma once

// One side of the two-process USER bank test: the test binary runs itself twice with
// "--user-bank-stress-child A|B"; each child saves its own bank contents over and over and
// checks after every save that the file reads back as one side's complete bank.
namespace userBankStress
{

constexpr const char* kChildFlag = "--user-bank-stress-child";

// Returns the process exit code: 0 when every read-back was one side's complete bank.
int runChild (char side);

} // namespace userBankStress
