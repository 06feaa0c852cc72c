/* Writing kernel text: a 4-byte immediate through the fixed-map alias
 * (text_poke), and a whole 5-byte instruction under a breakpoint
 * (text_poke_bp).  Each writes back the bytes already there, so the
 * target keeps running the same code. */
#include <asm/text-patching.h>
#include <tarel/kbench.h>
#include <tarel/mutex.h>
#include <tarel/string.h>

/* movl $imm32, %eax; ret, in the image's read-only text. */
extern "C" int bench_poke_target(void);
asm(".pushsection .text, \"ax\"\n"
    ".balign 16, 0xcc\n"
    ".globl bench_poke_target\n"
    "bench_poke_target:\n"
    "	movl $0x33333333, %eax\n"
    "	ret\n"
    ".popsection");

namespace {

u8 insn_copy[5];

int poke_setup(struct kbench *b)
{
	memcpy(insn_copy, (const void *)bench_poke_target, sizeof(insn_copy));
	mutex_lock(&text_mutex);
	return 0;
}

void poke_teardown(struct kbench *b)
{
	mutex_unlock(&text_mutex);
}

void poke_imm(struct kbench *b)
{
	text_poke((u8 *)bench_poke_target + 1, insn_copy + 1, 4);
}

void poke_bp(struct kbench *b)
{
	u8 *insn = (u8 *)bench_poke_target;

	text_poke_bp(insn, insn_copy, sizeof(insn_copy), insn + sizeof(insn_copy));
}

} // namespace

KBENCH(text_poke_4, .op = poke_imm, .iters = 1000, .setup = poke_setup,
       .teardown = poke_teardown);
KBENCH(text_poke_bp_5, .op = poke_bp, .iters = 100, .setup = poke_setup,
       .teardown = poke_teardown);
