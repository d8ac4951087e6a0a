// The drive layer over disk manifests and over a made-up sysfs tree: which disks are offered, which never
// are, the letters they get and keep, and what their volumes report.
#include "platform/win/drives.h"
#include "platform/win/msgwin.h"
#include "tests/support/scopedEnv.h"
#include "tests/support/tempInstall.h"
#include "vxc/demo/demoDisks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using vxdrives::Volume;

class drivesTest : public ::testing::Test {
 protected:
  vxtest::TempInstall install;
  std::string disks = install.root() + "disks/";
  std::string fakeSystem = install.root() + "system";
  vxtest::ScopedEnv env{"VARNEX_DISKS", disks.c_str()};

  void SetUp() override {
    install.makeFolder(disks);
    vxdrives::resetForTests();
    // Whatever a test does, the machine's own sysfs is never what this layer reads here.
    vxdrives::setSystemRoot(fakeSystem);
  }
  void TearDown() override {
    vxdrives::setSystemRoot("");
    vxdrives::resetForTests();
  }
  void manifest(const std::string& text) { install.writeFile(disks + "manifest", text); }
  void image(const char* name, diskImageFs fs, std::uint64_t bytes, const char* label, bool partitioned = true) {
    ASSERT_TRUE(writeDiskImage(disks + name, fs, bytes, label, partitioned));
  }
  static std::string letters(std::uint32_t mask) {
    std::string out;
    for (int i = 0; i < 26; ++i)
      if (mask & (1u << i)) out += char('A' + i);
    return out;
  }
  static Volume at(char letter) {
    Volume v;
    EXPECT_TRUE(vxdrives::volumeAt(letter, &v)) << letter;
    return v;
  }
};

TEST_F(drivesTest, eachKindOfTheManifest) {
  image("stick.img", diskImageFs::fat32, 2000ull << 20, "MYSTICK");
  image("card.img", diskImageFs::fat32, 300ull << 20, "", false);
  image("ntfs.img", diskImageFs::ntfs, 1ull << 30, "");
  image("fixed.img", diskImageFs::fat32, 4ull << 30, "DATA");
  image("efi.img", diskImageFs::fat32, 512ull << 20, "EFI");
  image("raw.img", diskImageFs::none, 64ull << 20, "", false);
  manifest("# comment line\n"
           "removable stick.img  Acme Flash 3000\n"
           "removable card.img   Card\n"
           "removable ntfs.img\n"
           "fixed     fixed.img  Big Disk\n"
           "inuse     efi.img    Server disk\n"
           "system    efi.img    Server disk\n"
           "removable raw.img    Blank\n"
           "empty     -          Reader\n"
           "removable ../escape.img\n"
           "removable /etc/passwd\n");
  // The in-use disk, an unknown kind, the blank image without a volume and names outside the folder get no
  // letter; the others take C, D, E... in manifest order.
  EXPECT_EQ(letters(vxdrives::logicalDrives()), "CDEFG");

  const struct {
    char letter;
    std::uint32_t type;
    const char* fs;
    const char* label;
    const char* model;
    std::uint64_t size;
  } expected[] = {
      {'C', vxdrives::DRIVE_REMOVABLE, "FAT32", "MYSTICK", "Acme Flash 3000", 2000ull << 20},
      {'D', vxdrives::DRIVE_REMOVABLE, "FAT32", "", "Card", 300ull << 20},
      {'E', vxdrives::DRIVE_REMOVABLE, "NTFS", "", "", 1ull << 30},
      {'F', vxdrives::DRIVE_FIXED, "FAT32", "DATA", "Big Disk", 4ull << 30},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.letter);
    const char16_t root[4] = {char16_t(e.letter), u':', u'\\', 0};
    EXPECT_EQ(vxdrives::driveType(root), e.type);
    std::u16string label, fs;
    ASSERT_TRUE(vxdrives::volumeInformation(root, &label, &fs));
    EXPECT_EQ(fs, std::u16string(e.fs, e.fs + std::strlen(e.fs)));
    EXPECT_EQ(label, std::u16string(e.label, e.label + std::strlen(e.label)));
    std::uint64_t total = 0;
    ASSERT_TRUE(vxdrives::totalBytes(root, &total));
    EXPECT_EQ(total, e.size);
    EXPECT_EQ(at(e.letter).model, e.model);
  }
  // The card reader has a letter but no medium: the volume query fails with "not ready" and leaves the
  // outputs alone.
  std::u16string label = u"untouched";
  EXPECT_EQ(vxdrives::driveType(u"G:\\"), vxdrives::DRIVE_REMOVABLE);
  EXPECT_FALSE(vxdrives::volumeInformation(u"G:\\", &label, nullptr));
  EXPECT_EQ(vxwin::lastError(), vxdrives::ERROR_NOT_READY);
  EXPECT_EQ(label, u"untouched");
  EXPECT_FALSE(vxdrives::volumeInformation(u"Q:\\", nullptr, nullptr));
  EXPECT_EQ(vxwin::lastError(), vxdrives::ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(vxdrives::driveType(u"Q:\\"), vxdrives::DRIVE_NO_ROOT_DIR);
  // The partitioned stick's volume starts at 1 MiB of its image; the superfloppy card at 0.
  EXPECT_EQ(at('C').id.offset, 1u << 20);
  EXPECT_EQ(at('D').id.offset, 0u);
  EXPECT_EQ(at('C').disk, disks + "stick.img");
}

TEST_F(drivesTest, anUnknownFileSystemIsAVolumeThatCannotBeRead) {
  image("raw.img", diskImageFs::fat32, 64ull << 20, "X");
  // Overwrite the partition's boot sector: the partition stays, its file system is gone.
  const std::string zeros(512, '\0');
  FILE* f = std::fopen((disks + "raw.img").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 1 << 20, SEEK_SET);
  std::fwrite(zeros.data(), 1, zeros.size(), f);
  std::fclose(f);
  manifest("removable raw.img\n");
  EXPECT_EQ(letters(vxdrives::logicalDrives()), "C");
  EXPECT_FALSE(vxdrives::volumeInformation(u"C:\\", nullptr, nullptr));
  EXPECT_EQ(vxwin::lastError(), vxdrives::ERROR_UNRECOGNIZED_VOLUME);
}

TEST_F(drivesTest, lettersAreKeptWhileAVolumeStaysAndFreedWhenItGoes) {
  image("a.img", diskImageFs::fat32, 300ull << 20, "A");
  image("b.img", diskImageFs::fat32, 300ull << 20, "B");
  image("c.img", diskImageFs::fat32, 300ull << 20, "C");
  manifest("removable a.img\nremovable b.img\n");
  EXPECT_EQ(letters(vxdrives::logicalDrives()), "CD");
  EXPECT_EQ(at('D').label, "B");
  // a.img is unplugged: b keeps D, C is free again.
  manifest("removable b.img\n");
  EXPECT_EQ(letters(vxdrives::logicalDrives()), "D");
  EXPECT_EQ(at('D').label, "B");
  // A new disk listed before b takes the lowest free letter, not b's.
  manifest("removable c.img\nremovable b.img\n");
  EXPECT_EQ(letters(vxdrives::logicalDrives()), "CD");
  EXPECT_EQ(at('C').label, "C");
  EXPECT_EQ(at('D').label, "B");
  // Everything unplugged, then a plugged again: C.
  manifest("");
  EXPECT_EQ(vxdrives::logicalDrives(), 0u);
  manifest("removable a.img\n");
  EXPECT_EQ(letters(vxdrives::logicalDrives()), "C");
  EXPECT_EQ(at('C').label, "A");
}

TEST_F(drivesTest, aMediumRewrittenBehindItsFileIsSeenAgain) {
  image("a.img", diskImageFs::fat32, 300ull << 20, "FIRST");
  manifest("removable a.img\n");
  vxdrives::logicalDrives();
  const Volume first = at('C');
  // Another medium in its place: a new file (another inode) with another label.
  ::unlink((disks + "a.img").c_str());
  image("a.img", diskImageFs::ntfs, 600ull << 20, "");
  vxdrives::logicalDrives();
  const Volume second = at('C');
  EXPECT_EQ(second.fileSystem, "NTFS");
  EXPECT_FALSE(first.id == second.id);
}

TEST_F(drivesTest, withoutAManifestThereAreNoDisks) {
  EXPECT_EQ(vxdrives::logicalDrives(), 0u);
  // A manifest naming no file that exists: still none, and never the machine's own devices.
  manifest("removable missing.img\n");
  EXPECT_EQ(vxdrives::logicalDrives(), 0u);
}

// The list is read on the UI thread's timer: a FIFO where the manifest or an image should be never holds it.
TEST_F(drivesTest, aFifoAsManifestOrImageIsPassedOverWithoutWaiting) {
  image("stick.img", diskImageFs::fat32, 64ull << 20, "STICK");
  ASSERT_EQ(::mkfifo((disks + "fifo.img").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((disks + "stick.img").c_str(), (disks + "link.img").c_str()), 0);
  manifest("removable fifo.img Pipe\nremovable link.img Link\nremovable stick.img Stick\n");
  struct row {
    const char* what;
    bool fifoManifest;
    std::uint32_t expected;
  } rows[] = {
      {"a FIFO and a link named as images", false, 1u << 2},
      {"a FIFO as the manifest", true, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.fifoManifest) {
      ::unlink((disks + "manifest").c_str());
      ASSERT_EQ(::mkfifo((disks + "manifest").c_str(), 0600), 0);
    }
    auto listed = std::async(std::launch::async, [] { return vxdrives::logicalDrives(); });
    // A safety net only: a reader stuck on a FIFO is let go by a writer opening it, and the test fails.
    if (listed.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the drive list waits on a FIFO";
      for (const char* fifo : {"fifo.img", "manifest"}) {
        const int w = ::open((disks + fifo).c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
      }
    }
    EXPECT_EQ(letters(listed.get()), letters(r.expected));
    if (r.expected) {
      EXPECT_EQ(at('C').model, "Stick");
    }
  }
}

// ---------------------------------------------------------------- block devices of sysfs

class sysfsTest : public drivesTest {
 protected:
  vxtest::ScopedEnv noManifest{"VARNEX_DISKS", nullptr};

  void disk(const std::string& name, unsigned major, unsigned minor, bool removable, std::uint64_t sectors,
            const char* model) {
    const std::string d = fakeSystem + "/sys/block/" + name + "/";
    install.writeFile(d + "dev", std::to_string(major) + ":" + std::to_string(minor) + "\n");
    install.writeFile(d + "removable", removable ? "1\n" : "0\n");
    install.writeFile(d + "size", std::to_string(sectors) + "\n");
    install.writeFile(d + "device/vendor", "ACME    \n");
    install.writeFile(d + "device/model", std::string(model) + "\n");
    install.makeFolder(d + "holders/");
  }
  void partition(const std::string& diskName, const std::string& name, unsigned major, unsigned minor,
                 std::uint64_t start, std::uint64_t sectors, const char* fsType, const char* version,
                 const char* label) {
    const std::string d = fakeSystem + "/sys/block/" + diskName + "/" + name + "/";
    install.writeFile(d + "dev", std::to_string(major) + ":" + std::to_string(minor) + "\n");
    install.writeFile(d + "partition", "1\n");
    install.writeFile(d + "start", std::to_string(start) + "\n");
    install.writeFile(d + "size", std::to_string(sectors) + "\n");
    install.makeFolder(d + "holders/");
    std::string udev = "E:ID_FS_TYPE=" + std::string(fsType) + "\nE:ID_FS_VERSION=" + version +
                       "\nE:ID_FS_LABEL=" + label + "\n";
    install.writeFile(fakeSystem + "/run/udev/data/b" + std::to_string(major) + ":" + std::to_string(minor), udev);
  }
  void mounts(const std::string& mountinfo, const std::string& swaps = "") {
    install.writeFile(fakeSystem + "/proc/self/mountinfo", mountinfo);
    install.writeFile(fakeSystem + "/proc/swaps", "Filename Type Size Used Priority\n" + swaps);
  }
};

TEST_F(sysfsTest, disksTheSystemUsesAreNeverOffered) {
  // sda: the server's disk with / on sda2 and its EFI partition sda1 (FAT32) not mounted.
  disk("sda", 8, 0, false, 100000000, "SYSDISK");
  partition("sda", "sda1", 8, 1, 2048, 1048576, "vfat", "FAT32", "EFI");
  partition("sda", "sda2", 8, 2, 1050624, 90000000, "ext4", "1.0", "root");
  // sdb: a USB stick, FAT32; sdc: a fixed disk, FAT32, nothing mounted; sdd: swap on a partition;
  // sde: a partition held by device mapper; sdf: a card reader without a card; loop0 and sr0 never count.
  disk("sdb", 8, 16, true, 15000000, "Stick");
  partition("sdb", "sdb1", 8, 17, 2048, 14990000, "vfat", "FAT32", "STICK");
  disk("sdc", 8, 32, false, 20000000, "Spare");
  partition("sdc", "sdc1", 8, 33, 2048, 19990000, "vfat", "FAT16", "SPARE");
  disk("sdd", 8, 48, true, 8000000, "Swapper");
  partition("sdd", "sdd1", 8, 49, 2048, 7990000, "vfat", "FAT32", "SW");
  disk("sde", 8, 64, true, 8000000, "Held");
  partition("sde", "sde1", 8, 65, 2048, 7990000, "vfat", "FAT32", "HELD");
  install.writeFile(fakeSystem + "/sys/block/sde/sde1/holders/dm-0", "");
  disk("sdf", 8, 80, true, 0, "Reader");
  disk("loop0", 7, 0, false, 1000, "");
  mounts("22 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n", "/dev/sdd1 partition 8000000 0 -2\n");

  EXPECT_EQ(letters(vxdrives::logicalDrives()), "CDE");
  const Volume stick = at('C'), spare = at('D'), reader = at('E');
  EXPECT_EQ(stick.device, "/dev/sdb1");
  EXPECT_EQ(stick.disk, "/dev/sdb");
  EXPECT_EQ(stick.model, "ACME Stick");
  EXPECT_EQ(stick.fileSystem, "FAT32");
  EXPECT_EQ(stick.label, "STICK");
  EXPECT_EQ(stick.size, 14990000ull * 512);
  EXPECT_EQ(stick.driveType, vxdrives::DRIVE_REMOVABLE);
  EXPECT_EQ(spare.fileSystem, "FAT");
  EXPECT_EQ(spare.driveType, vxdrives::DRIVE_FIXED);
  EXPECT_FALSE(reader.hasMedium);
  // The EFI partition of the server's own disk passes a FAT check, and is never listed.
  for (char c = 'C'; c <= 'Z'; ++c) {
    Volume v;
    if (vxdrives::volumeAt(c, &v)) {
      EXPECT_NE(v.disk, "/dev/sda");
    }
  }
  // Mounting the stick takes it out of the list; its letter is then free.
  mounts("22 1 8:2 / / rw - ext4 /dev/sda2 rw\n40 22 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n",
         "/dev/sdd1 partition 8000000 0 -2\n");
  EXPECT_EQ(letters(vxdrives::logicalDrives()), "DE");
  EXPECT_EQ(at('D').device, "/dev/sdc1");
  // The swap switched off: that stick is offered again and takes the lowest free letter.
  mounts("22 1 8:2 / / rw - ext4 /dev/sda2 rw\n40 22 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n");
  EXPECT_EQ(letters(vxdrives::logicalDrives()), "CDE");
  EXPECT_EQ(at('C').device, "/dev/sdd1");
}

TEST_F(sysfsTest, aManifestHidesTheDevicesOfTheSystem) {
  disk("sdb", 8, 16, true, 15000000, "Stick");
  partition("sdb", "sdb1", 8, 17, 2048, 14990000, "vfat", "FAT32", "STICK");
  mounts("");
  EXPECT_EQ(letters(vxdrives::logicalDrives()), "C");
  // With $VARNEX_DISKS set, only its manifest counts, even when it lists nothing.
  vxtest::ScopedEnv withManifest("VARNEX_DISKS", disks.c_str());
  manifest("");
  EXPECT_EQ(vxdrives::logicalDrives(), 0u);
}

}  // namespace
