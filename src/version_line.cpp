// The program's version, "miaid X.Y.Z", after the marker "@(#)" that what(1) looks for, so that
// strings(1) and what(1) name the version of a copied binary. Nothing reads it: the program
// takes no arguments. It is kept against the linker's removal of unreferenced sections.
#ifndef MIAID_VERSION
#error "MIAID_VERSION must be defined by the build"
#endif

// ELF linkers honour "retain"; Windows builds remove no sections, and their compiler warns
// about the attribute.
#if defined(__ELF__) && defined(__has_attribute)
#if __has_attribute(retain)
#define MIAID_KEEP __attribute__((used, retain))
#endif
#endif
#ifndef MIAID_KEEP
#define MIAID_KEEP __attribute__((used))
#endif

extern "C" MIAID_KEEP const char miaidVersionLine[] = "@(#)miaid " MIAID_VERSION;
