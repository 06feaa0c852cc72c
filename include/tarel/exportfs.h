/* File handles: the body of a handle and its published types. */
#ifndef _TAREL_EXPORTFS_H
#define _TAREL_EXPORTFS_H

#include <tarel/types.h>

enum fid_type {
	FILEID_ROOT = 0,
	FILEID_INO32_GEN = 1,
	FILEID_INO32_GEN_PARENT = 2,
	FILEID_BTRFS_WITHOUT_PARENT = 0x4d,
	FILEID_BTRFS_WITH_PARENT = 0x4e,
	FILEID_BTRFS_WITH_PARENT_ROOT = 0x4f,
	FILEID_UDF_WITHOUT_PARENT = 0x51,
	FILEID_UDF_WITH_PARENT = 0x52,
	FILEID_NILFS_WITHOUT_PARENT = 0x61,
	FILEID_NILFS_WITH_PARENT = 0x62,
	FILEID_FAT_WITHOUT_PARENT = 0x71,
	FILEID_FAT_WITH_PARENT = 0x72,
	FILEID_LUSTRE = 0x97,
	FILEID_INVALID = 0xff,
};

struct fid {
	union {
		struct {
			u32 ino;
			u32 gen;
			u32 parent_ino;
			u32 parent_gen;
		} i32;
		struct {
			u32 block;
			u16 partref;
			u16 parent_partref;
			u32 generation;
			u32 parent_block;
			u32 parent_generation;
		} udf;
		/* As many words as the handle has. */
		u32 raw[0];
	};
};

struct dentry;
struct inode;
struct super_block;

extern "C" {
struct dentry *generic_fh_to_dentry(struct super_block *sb, struct fid *fid, int fh_len,
				    int fh_type,
				    struct inode *(*get_inode)(struct super_block *sb, u64 ino,
							       u32 gen));
struct dentry *generic_fh_to_parent(struct super_block *sb, struct fid *fid, int fh_len,
				    int fh_type,
				    struct inode *(*get_inode)(struct super_block *sb, u64 ino,
							       u32 gen));
}

#endif
