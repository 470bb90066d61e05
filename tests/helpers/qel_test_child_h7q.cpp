// A console program for the process tests. Its name is unique to this project, so tests that
// find or kill processes by name can never touch a real program.
//
//   print TEXT [ERROR]   TEXT on standard output, ERROR on standard error
//   burst N              N numbered lines as fast as possible, then ends
//   until-q              echoes input lines as "echo:<line>" until a line "q", then "bye"
//   ignore-q             reads and ignores its input; ends by itself after a minute
//   ignore-q-term        the same, and ignores SIGTERM as well
//   sleep MS             waits, then ends
//   exit CODE [...]      ends with that exit code (further arguments are ignored)
//   touch FILE           creates the file
//   niceness FILE        writes its nice value to the file
//   IN OUT -s soccer -v2 acts as the ball post-processing tool, as the input file says: "exit N"
//                        ends with N, "hang" ends by itself after a minute, anything else is
//                        written to OUT as "processed:" + the input + " in " + the working
//                        folder, exit code 0
//
// A copy named like a Windows program ("….exe") stands in for an outside program: it writes its
// working folder and then each argument, one a line, to its own path + ".args", and runs until a
// file of its own path + ".stop" appears (a minute at most).
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::string WithoutCarriageReturn(std::string aLine) {
    if (!aLine.empty() && aLine.back() == '\r') {
        aLine.pop_back();
    }
    return aLine;
}

int ActAsBallTool(const std::string& anInput, const std::string& anOutput) {
    std::ifstream input(anInput);
    std::string content;
    std::getline(input, content);
    if (content.rfind("exit ", 0) == 0) {
        return std::atoi(content.c_str() + 5);
    }
    if (content == "hang") {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
    }
    std::ofstream(anOutput) << "processed:" << content << " in "
                            << std::filesystem::current_path().string();
    return 0;
}

int ActAsStub(int argc, char** argv) {
    const std::string self = argv[0];
    {
        std::ofstream record(self + ".args");
        record << std::filesystem::current_path().string() << "\n";
        for (int i = 1; i < argc; ++i) {
            record << argv[i] << "\n";
        }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(self + ".stop") && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0 && std::filesystem::path(argv[0]).extension() == ".exe") {
        return ActAsStub(argc, argv);
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string argument = argc > 2 ? argv[2] : "";
    if (argc == 6 && std::string(argv[3]) == "-s") {
        return ActAsBallTool(mode, argument);
    }
    if (mode == "print") {
        std::fputs((argument + "\n").c_str(), stdout);
        std::fflush(stdout);
        if (argc > 3) {
            std::fputs((std::string(argv[3]) + "\n").c_str(), stderr);
        }
        return 0;
    }
    if (mode == "burst") {
        const int count = std::atoi(argument.c_str());
        for (int i = 1; i <= count; ++i) {
            std::printf("line %d\n", i);
        }
        return 0;
    }
    if (mode == "until-q") {
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
            line = WithoutCarriageReturn(line);
            if (line == "q") {
                std::cout << "bye" << std::endl;
                return 0;
            }
            std::cout << "echo:" << line << std::endl;
        }
        return 3;
    }
    if (mode == "ignore-q-term") {
        std::signal(SIGTERM, SIG_IGN);
    }
    if (mode == "ignore-q" || mode == "ignore-q-term") {
        std::cout << "ready" << std::endl;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        std::this_thread::sleep_until(end);
        return 0;
    }
    if (mode == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argument.c_str())));
        return 0;
    }
    if (mode == "exit") {
        return std::atoi(argument.c_str());
    }
    if (mode == "touch") {
        std::ofstream(argument) << "touched";
        return 0;
    }
    if (mode == "niceness") {
        std::ofstream(argument) << getpriority(PRIO_PROCESS, 0);
        return 0;
    }
    std::cout << "test child without a mode" << std::endl;
    return 2;
}
