// A stand-in for the remote-control viewer "vxrc": started by the console as "vxrc -w HWND ADDRESS" with its
// standard input and output on two pipes, it speaks the viewer's side of the pipe protocol from a script and
// writes what happened into a transcript. It connects to nothing.
//
// The script is the file named by $VXSIM_VIEWER_SCRIPT, else "vxrc.script" beside the program (the demo
// installation writes one into its bin folder). Without a script it asks for the password once, refuses it
// and waits for the end. One command per line, "#" starts a comment:
//
//   transcript PATH      append the transcript to PATH ($VXSIM_VIEWER_TRANSCRIPT when no such line)
//   accept HASH          a password hash the terminal accepts (32 hexadecimal digits; may repeat)
//   ask                  code 2, then read "*" and the 33 password bytes
//   verify               code 3 when the last password is accepted, else code 4 and then as wait-end
//   code N               one raw byte N
//   log TEXT             code 1, the length and TEXT in one write ("%ip" in TEXT: the address argument)
//   log-split TEXT       the same in four writes with pauses between them
//   log-empty            code 1 with length 0
//   log-until-end TEXT   log lines every few milliseconds until the end byte or the end of input
//   sleep MS
//   crash                ends at once by SIGKILL
//   wait-end             read until the end byte (0) or the end of input, then exit 0
//   ignore-end           read the end byte, then keep running (at most a minute) as if it never came
//   exit N
//
// The transcript records the arguments and the environment at the start, every code sent, every password
// message received (the hash as it came on the pipe), the end byte and the end of input.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string transcriptPath;
std::string lastPassword;
std::set<std::string> accepted;

void note(const std::string& line) {
  if (transcriptPath.empty()) return;
  std::ofstream out(transcriptPath, std::ios::app);
  out << "[" << ::getpid() << "] " << line << "\n";
}

bool writeBytes(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

bool sendCode(int code) {
  const unsigned char b = static_cast<unsigned char>(code);
  note("sent " + std::to_string(code));
  return writeBytes(&b, 1);
}

// One byte of input: the byte, -1 at the end of input.
int readByte() {
  unsigned char b = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1 ? b : -1;
  }
}

bool readExact(char* out, std::size_t size) {
  for (std::size_t got = 0; got < size;) {
    ssize_t n = ::read(STDIN_FILENO, out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += std::size_t(n);
  }
  return true;
}

void sleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Reads until the end byte or the end of input; true for the end byte.
bool waitEnd() {
  for (;;) {
    int b = readByte();
    if (b < 0) {
      note("end of input");
      return false;
    }
    if (b == 0) {
      note("end byte");
      return true;
    }
    note("unexpected byte " + std::to_string(b));
  }
}

bool ask() {
  if (!sendCode(2)) return false;
  int star = readByte();
  if (star == 0) {
    note("end byte");
    std::exit(0);
  }
  if (star != '*') {
    note(star < 0 ? "end of input" : "unexpected byte " + std::to_string(star));
    std::exit(star < 0 ? 0 : 1);
  }
  char password[33] = {};
  if (!readExact(password, 33)) {
    note("end of input inside a password");
    std::exit(1);
  }
  lastPassword.assign(password, strnlen(password, 33));
  note("password " + lastPassword + (password[32] == 0 ? "" : " (no NUL)"));
  return true;
}

bool sendLog(const std::string& text, bool split) {
  const std::size_t length = text.size() > 255 ? 255 : text.size();
  note("log " + text.substr(0, length));
  unsigned char head[2] = {1, static_cast<unsigned char>(length)};
  if (!split) {
    std::string message(reinterpret_cast<char*>(head), 2);
    message += text.substr(0, length);
    return writeBytes(message.data(), message.size());
  }
  // Code, length and two halves of the text each in a write of its own, with pauses between them.
  const std::size_t half = length / 2;
  return writeBytes(head, 1) && (sleepMs(20), writeBytes(head + 1, 1)) &&
         (sleepMs(20), writeBytes(text.data(), half)) && (sleepMs(20), writeBytes(text.data() + half, length - half));
}

void logUntilEnd(const std::string& text) {
  for (int i = 0;; ++i) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 5) > 0) {
      waitEnd();
      return;
    }
    const std::string line = text + " " + std::to_string(i);
    unsigned char head[2] = {1, static_cast<unsigned char>(line.size() > 255 ? 255 : line.size())};
    std::string message(reinterpret_cast<char*>(head), 2);
    message += line.substr(0, head[1]);
    if (!writeBytes(message.data(), message.size())) {
      note("output closed");
      return;
    }
  }
}

std::string scriptText(const char* argv0) {
  std::string path;
  if (const char* s = std::getenv("VXSIM_VIEWER_SCRIPT"); s && *s) {
    path = s;
  } else {
    std::string program = argv0 ? argv0 : "";
    const std::size_t slash = program.rfind('/');
    path = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "vxrc.script";
  }
  std::ifstream in(path);
  if (!in) return "ask\nverify\nwait-end\n";
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The script's commands: its lines without comments, empty lines and line-end CRs.
std::vector<std::string> scriptLines(const std::string& script) {
  std::vector<std::string> lines;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

// Runs one command of the script: nothing when the script goes on, else the exit status.
std::optional<int> run(const std::string& line, int argc, char** argv) {
  const std::size_t blank = line.find(' ');
  const std::string command = line.substr(0, blank);
  const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  bool good = true;
  if (command == "transcript") {
  } else if (command == "accept") {
    accepted.insert(rest);
  } else if (command == "ask") {
    good = ask();
  } else if (command == "verify") {
    const bool right = accepted.count(lastPassword) != 0;
    good = sendCode(right ? 3 : 4);
    if (good && !right) {
      // The console ends a refused session and starts a new viewer for the next password.
      waitEnd();
      note("exit");
      return 0;
    }
  } else if (command == "code") {
    good = sendCode(std::atoi(rest.c_str()));
  } else if (command == "log" || command == "log-split") {
    std::string text = rest;
    if (const std::size_t at = text.find("%ip"); at != std::string::npos && argc > 3) text.replace(at, 3, argv[3]);
    good = sendLog(text, command == "log-split");
  } else if (command == "log-empty") {
    note("log (empty)");
    const unsigned char message[2] = {1, 0};
    good = writeBytes(message, 2);
  } else if (command == "log-until-end") {
    logUntilEnd(rest);
    note("exit");
    return 0;
  } else if (command == "sleep") {
    sleepMs(std::atol(rest.c_str()));
  } else if (command == "crash") {
    note("crash");
    ::kill(::getpid(), SIGKILL);
  } else if (command == "wait-end") {
    waitEnd();
    note("exit");
    return 0;
  } else if (command == "ignore-end") {
    if (waitEnd()) note("ignoring the end");
    sleepMs(60000);
    note("exit after ignoring the end");
    return 0;
  } else if (command == "exit") {
    note("exit " + rest);
    return std::atoi(rest.c_str());
  } else {
    note("unknown command " + line);
  }
  if (!good) {
    note("output closed");
    return 1;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> lines = scriptLines(scriptText(argc > 0 ? argv[0] : nullptr));
  if (const char* t = std::getenv("VXSIM_VIEWER_TRANSCRIPT"); t && *t) transcriptPath = t;
  for (const std::string& line : lines)
    if (line.rfind("transcript ", 0) == 0) transcriptPath = line.substr(11);

  std::string args;
  for (int i = 0; i < argc; ++i) args += (i ? " " : "") + std::string(argv[i]);
  note("start " + args);
  for (char** e = environ; e && *e; ++e) note(std::string("env ") + *e);

  for (const std::string& line : lines)
    if (std::optional<int> status = run(line, argc, argv)) return *status;
  note("exit");
  return 0;
}
