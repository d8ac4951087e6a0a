// The bootable USB disk writer on a disk image: the demo version's tree (its packages, the boot-loader
// configuration, the settings file, the readme and the UEFI loader) committed to a fresh 1 GiB FAT32 image
// as the wizard does it (delete, syslinux with the master boot record and the active flag, copy, read back
// and compare, flush). The anchor, measured in the same run, is one plain mcopy of the same staged tree onto
// the same kind of fresh image.
//
// Compare the medians of BM_writeUsbDisk and BM_mcopySameTree.
#include "common/fileio.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "vxc/demo/demoDisks.h"
#include "vxc/demo/demoInstall.h"
#include "vxc/media/bootVolume.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Goes both into writeDiskImage and into the size that volume() reports, so the image and its
// description change together.
constexpr std::uint64_t kImageBytes = 1024ull << 20;
// 1ull << 20 is 1048576 bytes. volume() passes this offset to the writer and the mcopy anchor puts
// it after "@@", so both address the same partition; it must match where writeDiskImage starts the
// file system.
constexpr std::uint64_t kPartitionOffset = 1ull << 20;

// The constructor returns early at the first step it finds failed and leaves ready false; each
// benchmark tests ready and skips instead of timing a half-built tree.
struct setup {
  std::string root, tree, image;
  bool ready = false;

  setup() {
    // mkdtemp overwrites the six X in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vxbench-bootmedia-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    // Set before any later step can fail, so the destructor also removes the folder of a setup
    // that stopped half way.
    root = std::string(pattern) + "/";
    demoInstallOptions how;
    how.root = root;
    how.terminals = 1;
    std::string error;
    if (!buildDemoInstall(how, &error)) {
      std::fprintf(stderr, "bench_bootmedia: %s\n", error.c_str());
      return;
    }
    ::setenv("VARNEX_REGISTRY", (root + "registry").c_str(), 1);
    ::setenv("VARNEX_RUN", (root + "run").c_str(), 1);
    // Comes after both variables are set, so that whatever it looks up through them belongs to the
    // demo installation and not to the machine's own.
    if (!fileio::init()) return;
    // Checked once here, so a missing or non-executable syslinux is named on stderr instead of
    // showing up as a bare "write failed" in the first iteration.
    if (::access((vxfs::nativePath(fileio::folder(fileio::bin).str()) + "syslinux").c_str(), X_OK) != 0) {
      std::fprintf(stderr, "bench_bootmedia: no syslinux in the bin folder (run scripts/install-deps)\n");
      return;
    }
    // The staged tree of the demo's newest version, as the writer stages it.
    const std::string version = root + "programs/tftpdroot/" + demoVersions[1] + "/";
    tree = root + "stage";
    image = root + "disk.img";
    // mkdir creates one level at a time, so each parent stands before its children: "/EFI" has to
    // come before "/EFI/BOOT".
    const std::vector<std::string> folders = {tree,          tree + "/packages", tree + "/configs", tree + "/install",
                                              tree + "/EFI", tree + "/EFI/BOOT"};
    for (const auto& f : folders) ::mkdir(f.c_str(), 0755);
    std::vector<vxfs::DirEntry> packages;
    vxfs::list(vxfs::consolePath(version + "packages"), u"*", packages);
    for (const auto& p : packages) {
      std::string bytes;
      vxfs::readFile(vxfs::consolePath(version + "packages/" + vxfs::toUtf8(p.name)), bytes);
      put(tree + "/packages/" + vxfs::toUtf8(p.name), bytes);
    }
    std::string efi;
    vxfs::readFile(vxfs::consolePath(version + "bootx64.efi"), efi);
    put(tree + "/EFI/BOOT/bootx64.efi", efi);
    put(tree + "/syslinux.cfg",
        "default varnex\nlabel varnex\n  kernel packages\\kernel\n  append vxboot=usb1 quiet\nlabel memtest\n"
        "  kernel packages\\memtest\n");
    put(tree + "/configs/initrd.vxc", "clientIP = *\r\nconfig = network\r\n");
    put(tree + "/install/readme.txt", "During installation to a local disk\n");
    ready = true;
  }
  // Runs at program exit, because the only instance is the static in theSetup. An empty root means
  // mkdtemp failed and there is no folder to remove.
  ~setup() {
    if (!root.empty()) vxfs::removeTree(vxfs::consolePath(root));
  }
  // The size is passed along with the data, so binary content such as the UEFI loader may hold
  // zero bytes. The folders made above must already exist.
  static void put(const std::string& path, const std::string& bytes) {
    vxfs::writeFileAtomic(vxfs::consolePath(path), bytes.data(), bytes.size());
  }
  // Writes to the same path each time, so every iteration starts from an empty volume and none
  // profits from files the previous one left. Both benchmarks call it before they start the clock.
  bool freshImage() const { return writeDiskImage(image, diskImageFs::fat32, kImageBytes, "BENCH"); }
  // Describes the image file as if it were a mounted drive: disk and device both name the file,
  // and the id carries its device and inode numbers. It is called anew after freshImage, since a
  // recreated file can have another inode.
  vxdrives::Volume volume() const {
    vxdrives::Volume v;
    v.letter = 'C';
    v.disk = v.device = image;
    v.id.offset = kPartitionOffset;
    struct stat st {};
    if (::stat(image.c_str(), &st) == 0) {
      v.id.device = st.st_dev;
      v.id.inode = st.st_ino;
    }
    v.size = kImageBytes;
    return v;
  }
};

// Built on the first call, which a benchmark makes ahead of its loop, so staging the tree is never
// part of a measured time.
setup& theSetup() {
  static setup s;
  return s;
}

using clock = std::chrono::steady_clock;

void BM_writeUsbDisk(benchmark::State& state) {
  setup& s = theSetup();
  if (!s.ready) {
    state.SkipWithError("no setup");
    return;
  }
  for (auto _ : state) {
    if (!s.freshImage()) {
      state.SkipWithError("image");
      return;
    }
    // The clock starts once the image exists and stops after the close, so opening and closing the
    // disk count but creating the image does not.
    const auto start = clock::now();
    const vxdrives::Volume v = s.volume();
    const int disk = vxdrives::openVolumeDisk(v);
    // The && chain fixes the order and stops at the first failure: with a negative descriptor
    // nothing is touched, and the tree is copied only onto a volume that was cleared and made
    // bootable.
    const bool ok = disk >= 0 && deleteVolumeFiles(v, disk) && installBootLoader(v, disk) &&
                    copyTreeToVolume(v, disk, s.tree);
    // Closed before ok is examined, so the descriptor is released on the failure path too.
    if (disk >= 0) ::close(disk);
    state.SetIterationTime(std::chrono::duration<double>(clock::now() - start).count());
    if (!ok) {
      state.SkipWithError("write failed");
      return;
    }
  }
}

void BM_mcopySameTree(benchmark::State& state) {
  setup& s = theSetup();
  if (!s.ready) {
    state.SkipWithError("no setup");
    return;
  }
  for (auto _ : state) {
    if (!s.freshImage()) {
      state.SkipWithError("image");
      return;
    }
    vxproc::Request how;
    how.program = "/usr/bin/mcopy";
    // "-s" copies folders recursively, and "image@@1048576" tells mtools to look for the file
    // system at that byte of the file.
    how.args = {"-s", "-i", s.image + "@@" + std::to_string(kPartitionOffset)};
    // The top entries are named one by one so that they land in the volume's root; naming the tree
    // itself would put them below a "stage" folder. A new top entry in the staged tree has to be
    // added here, or the two benchmarks copy different content.
    for (const char* e : {"packages", "configs", "install", "EFI", "syslinux.cfg"})
      how.args.push_back(s.tree + "/" + e);
    how.args.push_back("::/");
    how.extraEnv = {"MTOOLS_SKIP_CHECK=1"};
    const auto start = clock::now();
    // The time includes starting the mcopy process, not only its copying.
    const vxproc::Result r = vxproc::run(how, 60000);
    state.SetIterationTime(std::chrono::duration<double>(clock::now() - start).count());
    if (!r.succeeded()) {
      state.SkipWithError("mcopy failed");
      return;
    }
  }
}

}  // namespace

// UseManualTime makes the report use the values given to SetIterationTime. Ten iterations in five
// repetitions write 50 images for each benchmark, and the repetitions supply the medians to
// compare.
BENCHMARK(BM_writeUsbDisk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK(BM_mcopySameTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

BENCHMARK_MAIN();
