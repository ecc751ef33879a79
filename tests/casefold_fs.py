#!/usr/bin/python3
"""A file system that folds the case of names, as those of macOS and Windows
and casefold directories on Linux do: it shows the directory ROOT at MOUNTPOINT, and
a name reaches the entry that equals it ignoring case, if there is one.

A file whose name begins with "close-fails" cannot be closed once written
to: flush, which close() waits for, reports EDQUOT, as a network file system
over quota does when the data it took reaches the server at close.

A file whose name begins with "slow-lookup" is slow to look up, as on a
network file system: while a file ".hold" exists in ROOT, looking it up
first makes ".held" there, then waits until ".hold" is gone, so that a test
can change other files in that time, deterministically.

With --vfat, it behaves as vfat, exfat and CIFS mounts do, and hides which
names are one file: the trailing dots and blanks of a name are dropped too,
and it gives the kernel no inode numbers of its own, so each name looked up
gets one ("a.c" and "A.C" show two numbers for one file).

    casefold_fs.py [--vfat] ROOT MOUNTPOINT    (stays in the foreground; needs FUSE)
"""
import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class CaseFolding(Operations):
    def __init__(self, root, vfat):
        self.root = root
        self.vfat = vfat
        self.written = set()  # the handles written to

    def real(self, path):
        """The path under ROOT that `path` names: each name (with --vfat,
        without trailing dots and blanks) as it is when it exists, else the
        first entry equal to it ignoring case, else as it is (a name to
        create)."""
        real = self.root
        for name in path.strip('/').split('/'):
            if self.vfat and name not in ('.', '..'):
                name = name.rstrip('. ')
            if not name:
                continue
            if not os.path.lexists(os.path.join(real, name)):
                try:
                    entries = os.listdir(real)
                except OSError:
                    entries = []
                name = next((e for e in entries if e.casefold() == name.casefold()), name)
            real = os.path.join(real, name)
        return real

    def __call__(self, op, path, *args):
        try:
            return super().__call__(op, self.real(path) if path else path, *args)
        except OSError as e:
            raise FuseOSError(e.errno or errno.EIO)

    def getattr(self, path, fh=None):
        if os.path.basename(path).startswith('slow-lookup'):
            self.wait_while_held()
        st = os.lstat(path)
        return {key: getattr(st, key) for key in (
            'st_mode', 'st_ino', 'st_nlink', 'st_uid', 'st_gid', 'st_size',
            'st_atime', 'st_mtime', 'st_ctime')}

    def wait_while_held(self):
        hold = os.path.join(self.root, '.hold')
        if os.path.exists(hold):
            open(os.path.join(self.root, '.held'), 'w').close()
            while os.path.exists(hold):
                time.sleep(0.01)

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(path)

    def access(self, path, mode):
        if not os.access(path, mode):
            raise FuseOSError(errno.EACCES)

    def open(self, path, flags):
        return os.open(path, flags)

    def create(self, path, mode, fi=None):
        return os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        self.written.add(fh)
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(path, length)

    def flush(self, path, fh):
        if fh in self.written and os.path.basename(path).startswith('close-fails'):
            raise FuseOSError(errno.EDQUOT)
        return 0

    def release(self, path, fh):
        self.written.discard(fh)
        os.close(fh)

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def unlink(self, path):
        os.unlink(path)

    def mkdir(self, path, mode):
        os.mkdir(path, mode)

    def rmdir(self, path):
        os.rmdir(path)

    def rename(self, old, new):
        os.rename(old, self.real(new))

    def chmod(self, path, mode):
        os.chmod(path, mode)

    def chown(self, path, uid, gid):
        os.chown(path, uid, gid)

    def utimens(self, path, times=None):
        os.utime(path, times)

    def statfs(self, path):
        st = os.statvfs(path)
        return {key: getattr(st, key) for key in (
            'f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail', 'f_ffree',
            'f_files', 'f_flag', 'f_frsize', 'f_namemax')}


if __name__ == '__main__':
    vfat = sys.argv[1:2] == ['--vfat']
    args = sys.argv[1 + vfat:]
    if len(args) != 2:
        sys.exit(__doc__)
    # use_ino: stat shows the real inode, so two names of one file are one
    # file. Without it, FUSE numbers each name looked up.
    FUSE(CaseFolding(os.path.abspath(args[0]), vfat), args[1],
         foreground=True, use_ino=not vfat, nothreads=True)
