// The start-up floor: a static program that shows the cursor at once and waits to be ended.
// Timed like the program, it gives what exec and the terminal cost on this machine.
#include <unistd.h>

int main() {
    static const char mark[] = "\x1b[?25h";
    if (::write(STDOUT_FILENO, mark, sizeof mark - 1) < 0) return 1;
    ::pause();
    return 0;
}
