/*
 * Looks up devices in a fixed mount table with local_lock_mount and compares what it says of each
 * one's file system. The lookup takes the table as text with a major and minor number, so no real
 * mount is needed. It answers with a phrase naming the type and source when locks may stay on this
 * machine, and with nothing otherwise.
 */
#include "mount_table.h"

#include <gtest/gtest.h>

namespace bbsquote::tool {
namespace {

// The layout is that of Linux's mountinfo. Optional fields such as shared:20 may be absent, so
// type and source can only be found after the lone hyphen. The text holds \040, the octal escape
// for a blank.
constexpr std::string_view kTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "40 22 0:40 / /mnt/sshfs rw,nosuid,nodev,relatime shared:20 - fuse.sshfs bbs@host:/srv "
    "rw,user_id=0,group_id=0\n"
    "41 22 0:41 / /mnt/bindfs rw,nosuid,nodev,relatime - fuse /srv/boards rw,user_id=0\n"
    "42 22 0:42 / /mnt/nfs rw,relatime shared:21 - nfs4 host:/boards "
    "rw,vers=4.2,hard,proto=tcp,local_lock=none,addr=10.0.0.2\n"
    "43 22 0:43 / /mnt/nfs-local rw,relatime - nfs host:/boards "
    "rw,vers=3,hard,proto=tcp,local_lock=all,addr=10.0.0.2\n"
    "44 22 0:44 / /mnt/smb rw,relatime - cifs //host/boards rw,vers=3.1.1,nobrl,uid=0\n"
    "45 22 0:45 / /mnt/smb-locks rw,relatime - cifs //host/boards rw,vers=3.1.1,uid=0\n"
    "46 22 0:46 / /mnt/n rw,relatime - nfs host:/a rw,local_lock=flock\n"
    "47 22 0:47 / /mnt/odd\\040name rw - fuse.sshfs bbs@host:/my\\040boards rw\n"
    "48 22 8:17 / /media/usb rw - fuseblk /dev/sdb1 rw,user_id=0\n";

TEST(MountTable, NamesFileSystemsWhoseLocksMayStayOnThisMachine) {
  struct Case {
    unsigned major, minor;
    std::optional<std::string> said;
  };
  // Mounts 0:44 and 0:45 differ in nobrl alone, which shows that the option decides, not the cifs
  // type.
  const Case cases[] = {
      {8, 1, std::nullopt},  // a local disk
      {0, 40, "a FUSE file system (fuse.sshfs from bbs@host:/srv)"},
      {0, 41, "a FUSE file system (fuse from /srv/boards)"},
      {0, 42, std::nullopt},  // NFS with its locks on the server
      {0, 43, "NFS mounted with local_lock=all (nfs from host:/boards)"},
      {0, 44, "SMB mounted with nobrl (cifs from //host/boards)"},
      {0, 45, std::nullopt},
      {0, 46, std::nullopt},  // only flock is local, and the lock is no flock
      {0, 47, "a FUSE file system (fuse.sshfs from bbs@host:/my boards)"},
      {8, 17, std::nullopt},  // FUSE over a disk of this machine
      {9, 9, std::nullopt},   // not in the table
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor));
    EXPECT_EQ(local_lock_mount(kTable, c.major, c.minor), c.said);
  }
  // An empty table gives no answer, the same as an unlisted device.
  EXPECT_EQ(local_lock_mount("", 0, 40), std::nullopt);
  EXPECT_EQ(local_lock_mount("40 22 0:40 / /m rw - fuse\n", 0, 40), std::nullopt);  // cut short
}

}  // namespace
}  // namespace bbsquote::tool
