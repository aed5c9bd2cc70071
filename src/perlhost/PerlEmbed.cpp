#include "PerlEmbed.h"

// perl.h needs EXTERN.h before it and XSUB.h after it.
// clang-format off
#include <EXTERN.h>
#include <perl.h>
#include <XSUB.h>
// clang-format on

EXTERN_C void boot_DynaLoader(pTHX_ CV* cv);

namespace {

PerlInterpreter* my_perl = nullptr;

// Scripts may "use" modules with compiled parts (POSIX, Encode): DynaLoader loads them.
void xs_init(pTHX) { newXS("DynaLoader::boot_DynaLoader", boot_DynaLoader, __FILE__); }

// Calls that would end the interpreter's process or start others become errors of the
// script with a plain message. This is courtesy only: CORE::fork and the like go past it,
// and the system's box (HostBox.h) refuses them.
const char* const kGuard =
    "BEGIN {\n"
    "  *CORE::GLOBAL::exit = sub { die 'exit(' . (defined $_[0] ? $_[0] : 0) . \")\\n\" };\n"
    "  *CORE::GLOBAL::fork = sub { die \"fork запрещен в скрипте именования\\n\" };\n"
    "  *CORE::GLOBAL::exec = sub { die \"exec запрещен в скрипте именования\\n\" };\n"
    "  *CORE::GLOBAL::system = sub { die \"system запрещен в скрипте именования\\n\" };\n"
    "  *CORE::GLOBAL::readpipe = sub { die \"запуск программ (`...`, qx) запрещен в скрипте именования\\n\" };\n"
    "}\n"
    "1;\n";

std::string Utf8Of(SV* sv) {
  STRLEN len = 0;
  const char* p = SvPVutf8(sv, len);
  return std::string(p, len);
}

}  // namespace

namespace shelvix::perlhost {

bool PerlStart(int argc, char** argv, char** env) {
  PERL_SYS_INIT3(&argc, &argv, &env);
  my_perl = perl_alloc();
  if (!my_perl) return false;
  perl_construct(my_perl);
  PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
  char arg0[] = "";
  char arg1[] = "-e";
  char arg2[] = "0";
  char* args[] = {arg0, arg1, arg2, nullptr};
  if (perl_parse(my_perl, xs_init, 3, args, nullptr) != 0) return false;
  if (perl_run(my_perl) != 0) return false;
  return PerlEvaluate(kGuard).empty();
}

std::string PerlEvaluate(const std::string& code) {
  dTHX;
  for (const char* name : {"main::FileName", "main::ShowDlg", "main::ShowMsg"})
    if (SV* sv = get_sv(name, 0)) sv_setsv(sv, &PL_sv_undef);
  dSP;
  ENTER;
  SAVETMPS;
  SV* source = sv_2mortal(newSVpvn(code.data(), code.size()));
  SvUTF8_on(source);  // the code is character text: literal Cyrillic needs no "use utf8"
  eval_sv(source, G_SCALAR | G_DISCARD | G_EVAL);
  std::string error;
  if (SvTRUE(ERRSV)) error = Utf8Of(ERRSV);
  FREETMPS;
  LEAVE;
  return error;
}

std::string PerlVariable(const std::string& name) {
  dTHX;
  SV* sv = get_sv(("main::" + name).c_str(), 0);
  if (!sv || !SvOK(sv)) return {};
  return Utf8Of(sv);
}

void PerlStop() {
  if (!my_perl) return;
  perl_destruct(my_perl);
  perl_free(my_perl);
  my_perl = nullptr;
  PERL_SYS_TERM();
}

}  // namespace shelvix::perlhost
