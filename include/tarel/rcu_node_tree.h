/* The compile-time shape of RCU's trees of nodes, shared by tree RCU and
 * sleepable RCU: 512 CPUs, leaves of 16, an interior fanout of 64, at
 * most two levels: 1 root and 32 leaves. */
#ifndef _TAREL_RCU_NODE_TREE_H
#define _TAREL_RCU_NODE_TREE_H

#include <tarel/threads.h>

#define RCU_FANOUT 64
#define RCU_FANOUT_LEAF 16
#define RCU_NUM_LVLS 2
#define NUM_RCU_LVL_0 1
#define NUM_RCU_LVL_1 ((NR_CPUS + RCU_FANOUT_LEAF - 1) / RCU_FANOUT_LEAF)
#define NUM_RCU_NODES (NUM_RCU_LVL_0 + NUM_RCU_LVL_1)
#define NUM_RCU_LVL_INIT { NUM_RCU_LVL_0, NUM_RCU_LVL_1 }
static_assert(NUM_RCU_NODES == 33, "one root and 32 leaves");

#endif
