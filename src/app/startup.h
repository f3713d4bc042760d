#pragma once
// Start-up and shutdown of the program, on the window thread, and the script thread's
// procedure. The program is `mirt [-systemconfig] [GAME_DIR]`: it changes into
// GAME_DIR (default: the current folder), then starts up; the switches are read from
// the command-line text with GetCommandLineToken.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirt {

class ProcessObjects;

// ---- start-up and shutdown ----------------------------------------------------------

// Makes every prompt of the process one drawn inside the game window (src/ui). main
// calls it before it makes the process objects, which keep the prompts they are made with.
void InstallInWindowPrompts();

// Brings the process up, runs the message loop until the game has ended, shuts
// everything down and returns the exit code: the quit code of the message loop, or 0
// when start-up was abandoned (a second start in the same folder, an unwritable
// System.dat, no display mode large enough, no host window). Runs on the window thread.
int RunApplication(ProcessObjects& objects, const char* command_line);

// The procedure of the script thread: runs the engine and, when it returns, posts
// kMsgDestroy to the host window, whose handler writes the system files and ends the
// message loop. Returns the engine's result.
uint32_t ScriptThreadProc(ProcessObjects& objects);

// RunApplication's two halves around its message loop. StartUp brings the process up
// and starts the script thread; false when start-up was abandoned (the exit code is
// then 0). ShutDown runs after the loop: it gives the script thread its bounded stop,
// writes the system files, stops the other threads and destroys the game window. Both
// run on the window thread.
bool StartUp(ProcessObjects& objects, const char* command_line);
void ShutDown(ProcessObjects& objects);

// ---- command line ---------------------------------------------------------------------

// Joins the arguments (the program first) with blanks into one command-line text, one
// token per argument: double quotes inside an argument are dropped, and an argument that
// is empty or holds a blank is put in double quotes.
std::string BuildCommandLineText(const std::vector<std::string>& arguments);

// True when a command-line token is "-systemconfig" in any letter case.
bool IsSystemConfigSwitch(const char* token);

// True when a token of the command line, from the first on, is the SYSTEM CONFIG
// switch. Tokens are read into a 260-byte buffer; a longer one is cut and can never
// be the switch.
bool CommandLineAsksSystemConfig(const char* command_line);

// The game folder: the first argument after the program that is not the switch;
// nullopt when there is none (the current folder is the game folder).
std::optional<std::string> GameDirectoryArgument(const std::vector<std::string>& arguments);

}  // namespace mirt
