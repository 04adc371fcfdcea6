// miaid in a browser page: the same run as main.cpp's, on the page's display and keyboard.
#include "assessment/run_flow.hpp"
#include "console/console.hpp"
#include "platform/web/web_session.hpp"

int main() {
    platform::WebSession session;
    console::Console console{session, session};
    session.followAnswers(console.inputLine);
    assessment::runAssessment(console);
    session.close(console.screen);
    return 0;
}
