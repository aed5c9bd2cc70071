#pragma once
// One embedded Perl interpreter. Kept free of perl.h, whose macros clash with other code.

#include <string>

namespace shelvix::perlhost {

// Starts the interpreter (once per process); false when it could not be made.
bool PerlStart(int argc, char** argv, char** env);
// Evaluates UTF-8 source as character text. Returns the error, empty on success. The
// result variables FileName, ShowDlg and ShowMsg are cleared first, so each evaluation
// answers for itself.
std::string PerlEvaluate(const std::string& code);
// $main::name as UTF-8; empty when it is not defined.
std::string PerlVariable(const std::string& name);
void PerlStop();

}  // namespace shelvix::perlhost
