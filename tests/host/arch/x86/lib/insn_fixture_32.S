/* Instructions that exist only in, or differ in, 32-bit mode. */
	.text
	.code32
	push %es
	pop %es
	push %cs
	daa
	das
	aaa
	aas
	inc %eax
	dec %ecx
	pusha
	popa
	bound %eax,(%ecx)
	arpl %ax,%bx
	les (%eax),%ecx
	lds 0x4(%ebx),%edx
	lcall $0x8,$0x12345678
	ljmp $0x10,$0x1234
	movl 0x12345678,%eax
	mov %al,0x11223344
	into
	aam $0xa
	aad $0xa
	.byte 0xd6
	mov (%bx,%si),%ax
	mov 0x12(%bp),%ax
	mov 0x1234,%ax
	push $0x1234
	call .+0x10
	vpxor %xmm1,%xmm2,%xmm3
	vaddps %zmm1,%zmm2,%zmm3
	data16 lcall $0x8,$0x1234
	addr16 mov 0x1234,%eax
