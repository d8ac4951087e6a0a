// fstream: the one stream type for files and sockets. It owns one descriptor (-1 when it holds nothing) and
// closes it when destroyed or replaced. Files open with share modes (a reader and a writer exclude each
// other); sockets are IPv4 TCP or UDP. Failures are reported through vxcLogAt with the source "fstream" and
// return false or -1; nothing throws.
//
// A file opened for writing without the append flag is written to a temporary file beside it and takes the
// target's place when the stream is closed, so a reader never sees half a file; after a failed write, closing
// leaves the old file as it was.
#pragma once

#include <cstdarg>
#include <cstdint>

class streamOut;

class fstream {
 public:
  explicit fstream(bool isSocket = false);
  ~fstream();
  fstream(const fstream&) = delete;
  fstream& operator=(const fstream&) = delete;

  const int& descriptor;  // read-only view
  bool isSocket() const { return socket_; }
  bool isOpen() const { return fd_ != -1; }
  void attach(int fd);
  int close();       // the close result, -1 when nothing was held
  bool closeFile();  // true when closed without error or nothing was held

  // ---- files ----
  bool openRead(const char16_t* path);
  bool openReadRetry(const char16_t* path);  // 20 tries, 150 ms apart
  bool openWrite(const char16_t* path, bool append);
  bool openWriteIn(const char16_t* folder, const char16_t* name, bool append);
  int read(void* buffer, int count);
  bool readAll(void* buffer, int count);
  std::uint32_t readU32(int callerLine, const char* callerFile);
  void* readBlock(int callerLine, const char* callerFile);  // the caller frees it with vxFree
  bool writeAll(const void* buffer, int count);
  int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int vprintf(const char* format, va_list args);
  bool writeStream(streamOut& out);

  // ---- TCP ----
  bool connect(std::uint32_t ip, std::uint16_t port);  // 300 ms time-out
  bool connectBlocking(std::uint32_t ip, std::uint16_t port, bool quiet);
  bool sendAll(const void* buffer, int count);
  bool recv(void* buffer, int count);
  int recvSome(void* buffer);  // buffer of 1024 bytes
  bool sendStream(streamOut& out);
  bool listen(std::uint16_t port, int backlog);
  int waitReadable(int seconds, int microseconds);

  // ---- UDP ----
  bool udpSocket();
  bool sendTo(std::uint32_t ip, std::uint16_t port, const void* data, int length, bool quiet);
  bool sendBroadcast(std::uint32_t ip, std::uint32_t mask, std::uint16_t port, const void* data, int length);
  bool bindUdp(std::uint32_t ip, std::uint16_t port);
  int recvFrom(void* buffer, std::uint32_t* from);  // buffer of 2048 bytes

  // ---- options ----
  bool setRecvTimeout();
  bool setSendTimeout();
  bool setUdpRecvTimeout(std::uint32_t first, std::uint32_t second);
  bool setLinger();
  bool setKeepAlive();
  bool setBlocking();

  // Test hook: the once-per-process "recv() return 0" notice.
  static void rearmRecvNoticeForTests();

 private:
  void takeDescriptor(int fd, bool replaceFile);
  bool socket_;
  int fd_ = -1;
  bool writeFailed_ = false;
};

// Options on a given socket; false for an invalid socket.
bool setNoDelay(int socket);
bool setRecvTimeout(int socket);
bool setSendTimeout(int socket);
bool ensureRecvBuffer(int socket, int minimum);
bool setNonBlocking(int socket, bool on);

// Whole-file writers: the file takes its new content at once or keeps the old one.
bool writeTextFile(const char16_t* path, const char* text);
bool writeTextFileWide(const char16_t* path, const char16_t* text);
