/* Instructions of every shape for the decoder test, 64-bit. */
	.text
	.code64
	add %al,(%rbx)
	add %eax,0x12(%rbx)
	add (%rax,%rbx,4),%ecx
	add 0x12345678(%rip),%edx
	add $0x7f,%al
	add $0x12345678,%eax
	or %ecx,%edx
	adc $0x1,%ax
	sbb %r8,%r9
	and $0x80,%bl
	sub -0x8(%rbp),%rsi
	xor %eax,%eax
	cmp $0x3c,%al
	cmpl $0x11223344,0x40(%rsp)
	push %r15
	pop %rbx
	movslq %eax,%rdx
	push $0x12345678
	imul $0x1234,%ecx,%edx
	push $0x7f
	imul $0x7,(%rax),%ecx
	insb (%dx),%es:(%rdi)
	outsl %ds:(%rsi),(%dx)
	jo .+2
	jne .-0x40
	addb $0x1,(%rax)
	addl $0x12345678,0x1000(%rbx)
	andq $-0x8,%rsp
	test %eax,%ecx
	xchg %rax,(%rdx)
	mov %al,%bl
	mov %rax,0x10(%rsp,%rcx,8)
	mov (%rsi),%edi
	mov %ds,%eax
	lea 0x8(%rip),%rax
	lea (%rax,%rax,2),%rcx
	mov %eax,%ds
	pop (%rax)
	nop
	xchg %eax,%ebx
	cltq
	cqto
	fwait
	pushf
	popf
	sahf
	lahf
	movabs 0x1122334455667788,%al
	movabs 0x1122334455667788,%eax
	movabs %al,0x1122334455667788
	movabs %rax,0x1122334455667788
	movsb
	cmpsq
	test $0x5,%al
	test $0x12345678,%eax
	stos %eax,%es:(%rdi)
	lods %ds:(%rsi),%al
	scas %es:(%rdi),%rax
	mov $0x12,%cl
	mov $0x12345678,%r9d
	movabs $0x1122334455667788,%rax
	mov $0x1234,%ax
	rolb $0x3,(%rax)
	shl $0x5,%rdx
	ret $0x10
	ret
	movb $0x12,(%rcx)
	movl $0x12345678,0x8(%rax)
	movq $-0x1,%rax
	enter $0x100,$0x3
	leave
	lretq $0x8
	lretq
	int3
	int $0x80
	iretq
	rol %cl
	shr %edx
	sar %cl,%eax
	xlat %ds:(%rbx)
	fadd %st(1),%st
	fldl 0x8(%rsp)
	fnstsw %ax
	fxch %st(2)
	loopne .+2
	jrcxz .+2
	in $0x60,%al
	out %al,$0x80
	call .+0x100
	jmp .+0x200
	jmp .+2
	in (%dx),%al
	out %eax,(%dx)
	lock incl (%rax)
	int1
	repnz scasb %es:(%rdi),%al
	rep movsq
	hlt
	cmc
	testb $0x3,(%rax)
	testl $0x12345678,(%rax)
	notb (%rax)
	negl %ecx
	mull %esi
	idivq (%rcx)
	clc
	std
	incb (%rax)
	decb %cl
	incl %eax
	call *%rax
	call *0x8(%rax)
	jmp *(%rax,%rbx,8)
	push 0x10(%rbp)
	sldt %ax
	lgdt (%rax)
	vmcall
	rdtscp
	swapgs
	lar %ax,%cx
	syscall
	clts
	sysretq
	invd
	wbinvd
	ud2
	prefetchw (%rax)
	movups (%rax),%xmm0
	movss %xmm1,%xmm2
	movsd (%rax),%xmm3
	movupd %xmm4,%xmm5
	prefetcht0 (%rax)
	nopl 0x0(%rax,%rax,1)
	nopw 0x0(%rax,%rax,1)
	endbr64
	mov %cr0,%rax
	mov %rax,%cr3
	mov %dr7,%rax
	movaps %xmm0,%xmm1
	cvtsi2sd %eax,%xmm1
	ucomisd %xmm0,%xmm1
	wrmsr
	rdtsc
	rdmsr
	rdpmc
	sysenter
	cmovne %eax,%ecx
	cmovl (%rax),%rdx
	sqrtps %xmm1,%xmm2
	paddb %mm1,%mm2
	punpcklbw %xmm1,%xmm2
	pshufd $0x1b,%xmm1,%xmm2
	pshufhw $0x1,%xmm1,%xmm2
	psrlw $0x3,%xmm1
	psrad $0x2,%mm1
	psrldq $0x4,%xmm1
	pcmpeqb %xmm1,%xmm2
	emms
	movd %eax,%xmm0
	movq %xmm0,%rax
	movdqa %xmm1,(%rax)
	je .+0x1000
	setne %al
	sete (%rax)
	push %fs
	pop %gs
	cpuid
	bt %eax,%ecx
	shld $0x3,%eax,%ecx
	shld %cl,%eax,%ecx
	rsm
	bts %eax,(%rbx)
	shrd $0x4,%eax,%ecx
	fxsave (%rax)
	ldmxcsr (%rax)
	lfence
	mfence
	sfence
	clflush (%rax)
	imul (%rax),%ecx
	cmpxchg %ecx,(%rdx)
	btr %eax,%ecx
	movzbl %al,%eax
	movzwl (%rax),%ecx
	popcnt %eax,%ecx
	ud1 (%rax),%eax
	bt $0x3,%eax
	btcl $0x1f,(%rax)
	tzcnt %eax,%ecx
	lzcnt (%rax),%rcx
	bsf %eax,%ecx
	movsbq %al,%rax
	xadd %eax,(%rcx)
	cmpps $0x1,%xmm1,%xmm2
	movnti %eax,(%rax)
	pinsrw $0x2,%eax,%xmm1
	pextrw $0x3,%xmm1,%eax
	shufps $0x4,%xmm1,%xmm2
	cmpxchg16b (%rax)
	rdrand %eax
	rdseed %rcx
	bswap %eax
	bswap %r12
	paddq %xmm1,%xmm2
	pxor %xmm3,%xmm4
	ud0 (%rax),%eax
	pshufb %xmm1,%xmm2
	pmulld (%rax),%xmm3
	crc32b %al,%ecx
	crc32q (%rax),%rcx
	movbe (%rax),%ecx
	aesenc %xmm1,%xmm2
	sha1rnds4 $0x2,%xmm1,%xmm2
	palignr $0x4,%xmm1,%xmm2
	pextrd $0x1,%xmm1,%eax
	roundps $0x9,(%rax),%xmm2
	pcmpistri $0x1a,%xmm1,%xmm2
	vzeroupper
	vzeroall
	vmovdqu (%rax),%ymm1
	vpxor %xmm1,%xmm2,%xmm3
	vaddps %ymm1,%ymm2,%ymm3
	vpshufd $0x1b,%ymm1,%ymm2
	vpsrld $0x2,%ymm1,%ymm2
	vpshufb %ymm1,%ymm2,%ymm3
	vpermq $0x4e,%ymm1,%ymm2
	vperm2i128 $0x20,%ymm1,%ymm2,%ymm3
	vfmadd231ps %ymm1,%ymm2,%ymm3
	vbroadcastss (%rax),%ymm1
	vmovq %rax,%xmm1
	vmovd %xmm1,%eax
	vpinsrq $0x1,%rax,%xmm1,%xmm2
	vcvtsi2sdq %rax,%xmm1,%xmm2
	andn %eax,%ebx,%ecx
	bextr %eax,(%rbx),%ecx
	shlx %rax,%rbx,%rcx
	rorx $0x5,%eax,%ecx
	pdep %rax,%rbx,%rcx
	vldmxcsr (%rax)
	vmovdqu64 (%rax),%zmm1
	vpaddd %zmm1,%zmm2,%zmm3
	vaddps 0x40(%rax),%zmm1,%zmm2{%k1}
	vpternlogd $0x96,%zmm1,%zmm2,%zmm3
	vpshufd $0x1b,%zmm1,%zmm2
	vmovups %zmm1,0x1000(%rax,%rbx,2)
	rex.W add %eax,%ecx
	data16 lock addl $0x1,(%rax)
	cs nop
	ds nop
	.byte 0x26, 0x90
	fs mov (%rax),%eax
	gs mov (%rax),%eax
	.byte 0x36, 0x90
	addr32 mov (%eax),%eax
	addr32 mov 0x12(%ebx,%ecx,4),%eax
	xacquire lock add %eax,(%rbx)
	/* Five distinct legacy prefixes: the fifth is decoded as the opcode. */
	.byte 0x66, 0x67, 0xf2, 0x2e, 0x3e, 0x90
	/* Repeats are counted once each. */
	.byte 0x66, 0x66, 0x90
