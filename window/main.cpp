/*
 * Parses the command line and answers help or version; bad arguments return 2, and a plain run
 * prints a message and returns 1.
 */
#include <CLI/CLI.hpp>
#include <iostream>

#include "window/Version.h"

int main(int argc, char** argv) {
  CLI::App app{"Brindavel: a sound-card RLC meter"};
  app.set_version_flag("--version", std::string("brindavel ") + VersionText);
  // Help and version requests also derive from ParseError, so their handlers come first.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "brindavel: " << e.what() << "\n";
    return 2;
  }
  std::cerr << "brindavel: the meter window is not built yet; try --version\n";
  return 1;
}
