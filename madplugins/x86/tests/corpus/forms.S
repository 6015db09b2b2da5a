/* Instruction forms for the differential test: every family of the x86
   table, assembled as 32-bit code and (with CODE16) as 16-bit code. */
#ifdef CODE16
        .code16
#endif
        .intel_syntax noprefix
        .text
        .globl forms
forms:
        /* arithmetic, all addressing shapes */
        add eax, ebx
        add al, [ebx]
        adc [ecx+4], edx
        sbb dx, [bx+si+0x10]
        and byte ptr [esi+edi*4+0x12345678], 0x7f
        or word ptr [bp+di-2], 0x1234
        xor dword ptr [esp], -1
        sub esp, 0x80
        cmp eax, 0x12345678
        cmp ax, -2
        test byte ptr [eax], 1
        test eax, ebx
        test al, 3
        imul eax, ebx, 10
        imul eax, [ecx], 1000
        imul ecx, edx
        mul byte ptr [eax]
        div dword ptr [ebx+8]
        idiv cx
        neg eax
        not word ptr [di]
        inc dword ptr [eax]
        dec byte ptr [ebx]
        inc si
        dec edi
        lea eax, [ebx+ecx*8-4]
        lea si, [bp+6]
        xchg ecx, eax
        xchg [eax], bl
        bswap edx
        cwd
        cdq
        cbw
        cwde
        daa
        das
        aaa
        aas
        aam
        aad
        /* moves */
        mov eax, [0x1234]
        mov [0x5678], al
        mov ds, ax
        mov ax, es
        mov word ptr [ebx], ss
        mov fs, [eax]
        mov bl, 0x12
        mov edi, 0x12345678
        mov byte ptr [ecx], 5
        mov dword ptr [edx+4], 0x100
        movzx eax, byte ptr [ebx]
        movzx ecx, word ptr [ebx]
        movsx edx, al
        movsx eax, cx
        cmove eax, ebx
        cmovpo ecx, [edx]
        cmovg si, di
        seta al
        setpo byte ptr [eax]
        /* shifts, bit operations */
        shl eax, 1
        shr byte ptr [ebx], cl
        sar edx, 5
        rol word ptr [eax], 3
        ror cl, 1
        rcl eax, cl
        rcr dx, 2
        shld eax, ebx, 4
        shrd [ecx], edx, cl
        bt eax, 3
        bts [ebx], ecx
        btr eax, ebx
        btc dword ptr [eax], 31
        bsf eax, ebx
        bsr cx, [di]
        /* stack */
        push eax
        push word ptr [ebx]
        push 0x1234
        push -3
        push es
        push cs
        push ss
        push ds
        push fs
        push gs
        pop gs
        pop fs
        pop ds
        pop ss
        pop es
        pop dword ptr [ecx]
        pop ebx
        pusha
        popa
        pushf
        popf
        enter 16, 1
        leave
        bound eax, [ebx]
        arpl [eax], cx
        les eax, [ebx]
        lds si, [bx]
        lfs ecx, [edx]
        lgs eax, [eax]
        lss esp, [ebx]
        /* strings */
        movsb
        movsd
        cmpsw
        stosd
        lodsb
        scasd
        insb
        outsd
        rep movsb
        rep stosw
        repe cmpsb
        repne scasb
        movs byte ptr es:[edi], cs:[esi]
        lods dword ptr fs:[esi]
        xlat
        /* transfers */
        jmp 1f
1:      jo 1b
        jne 2f
        jg 2f
        jpo 2f
        loop 1b
        loopz 1b
        loopnz 1b
2:      jecxz 2b
        call 3f
3:      call eax
        call dword ptr [ebx]
        call fword ptr [ebx]
        jmp ecx
        jmp dword ptr [eax+4]
        jmp fword ptr [eax]
        ret
        ret 8
        retf
        retf 4
        iret
        int 0x21
        int3
        into
        .byte 0x9a, 0x78, 0x56, 0x34, 0x12, 0x10, 0x00
        .byte 0xea, 0x78, 0x56, 0x34, 0x12, 0x10, 0x00
        /* flags, ports, system */
        clc
        stc
        cmc
        cli
        sti
        cld
        std
        sahf
        lahf
        hlt
        in al, 0x60
        in eax, dx
        out 0x61, al
        out dx, ax
        lock add [eax], ecx
        lock cmpxchg [ebx], edx
        cmpxchg8b [esi]
        xadd [eax], ecx
        cpuid
        rdtsc
        rdmsr
        wrmsr
        rdpmc
        sysenter
        sysexit
        rsm
        invd
        wbinvd
        clts
        ud2
        sgdt [eax]
        sidt [ebx]
        lgdt [ecx]
        lidt [edx]
        sldt ax
        str word ptr [eax]
        lldt dx
        ltr ax
        verr word ptr [ebx]
        verw cx
        smsw ax
        lmsw dx
        invlpg [eax]
        lar eax, bx
        lsl ecx, word ptr [eax]
        mov eax, cr0
        mov cr3, ebx
        mov eax, dr7
        mov dr0, ecx
        nop
        nop dword ptr [eax+eax*1+0]
        pause
        /* x87 */
        fld dword ptr [eax]
        fld qword ptr [ebx]
        fld tbyte ptr [ecx]
        fld st(3)
        fild word ptr [eax]
        fild dword ptr [eax]
        fild qword ptr [eax]
        fbld tbyte ptr [eax]
        fbstp tbyte ptr [eax]
        fst dword ptr [eax]
        fstp qword ptr [eax]
        fstp tbyte ptr [eax]
        fst st(2)
        fstp st(1)
        fist word ptr [eax]
        fistp qword ptr [eax]
        fisttp dword ptr [eax]
        fisttp qword ptr [eax]
        fadd dword ptr [eax]
        fadd qword ptr [eax]
        fadd st, st(2)
        fadd st(2), st
        faddp st(1), st
        fiadd word ptr [eax]
        fiadd dword ptr [eax]
        fsub dword ptr [eax]
        fsubr qword ptr [eax]
        fsub st, st(1)
        fsubr st, st(1)
        fmul st, st(3)
        fmulp st(2), st
        fdiv st, st(1)
        fdivr st, st(1)
        fidiv dword ptr [eax]
        fidivr word ptr [eax]
        fcom dword ptr [eax]
        fcomp qword ptr [eax]
        fcom st(1)
        fcomp st(2)
        fcompp
        ficom word ptr [eax]
        ficomp dword ptr [eax]
        fucom st(1)
        fucomp st(2)
        fucompp
        fcomi st, st(1)
        fcomip st, st(2)
        fucomi st, st(3)
        fucomip st, st(4)
        fcmovb st, st(1)
        fcmove st, st(2)
        fcmovbe st, st(3)
        fcmovu st, st(4)
        fcmovnb st, st(1)
        fcmovne st, st(2)
        fcmovnbe st, st(3)
        fcmovnu st, st(4)
        fxch st(1)
        ffree st(5)
        fchs
        fabs
        ftst
        fxam
        fld1
        fldl2t
        fldl2e
        fldpi
        fldlg2
        fldln2
        fldz
        f2xm1
        fyl2x
        fptan
        fpatan
        fxtract
        fprem1
        fdecstp
        fincstp
        fprem
        fyl2xp1
        fsqrt
        fsincos
        frndint
        fscale
        fsin
        fcos
        fnop
        fninit
        finit
        fnclex
        fclex
        fnstsw ax
        fstsw ax
        fnstsw word ptr [eax]
        fnstcw word ptr [eax]
        fstcw word ptr [eax]
        fldcw word ptr [eax]
        fnstenv [eax]
        fstenv [eax]
        fldenv [eax]
        fnsave [eax]
        fsave [eax]
        frstor [eax]
        fwait
        fxsave [eax]
        fxrstor [eax]
        /* MMX */
        emms
        movd mm0, eax
        movd [ebx], mm1
        movq mm2, [ecx]
        movq [edx], mm3
        movq mm4, mm5
        paddb mm0, mm1
        paddsw mm2, [eax]
        pmullw mm3, mm4
        pmaddwd mm1, mm2
        psubusb mm0, mm7
        pcmpeqd mm1, [eax]
        pcmpgtw mm2, mm3
        packsswb mm0, mm1
        punpckhdq mm2, mm3
        punpcklbw mm4, [eax]
        pand mm0, mm1
        pandn mm2, mm3
        por mm4, mm5
        pxor mm6, mm7
        psllw mm0, 3
        psrad mm1, 4
        psrlq mm2, 5
        psllq mm3, mm4
        pshufw mm0, mm1, 0x1b
        pinsrw mm0, eax, 2
        pextrw eax, mm1, 3
        pmovmskb eax, mm2
        pavgb mm0, mm1
        pmaxub mm2, mm3
        pminsw mm4, mm5
        psadbw mm6, mm7
        pmulhuw mm0, mm1
        maskmovq mm0, mm1
        movntq [eax], mm2
        /* 3DNow! */
        femms
        pfadd mm0, mm1
        pfsub mm0, [eax]
        pfmul mm2, mm3
        pfrcp mm4, mm5
        pi2fd mm6, mm7
        pf2id mm0, mm1
        pavgusb mm2, mm3
        pmulhrw mm4, mm5
        pswapd mm6, mm7
        pfnacc mm0, mm1
        pi2fw mm2, mm3
        prefetch [eax]
        prefetchw [ebx]
        /* SSE */
        movups xmm0, [eax]
        movups [ebx], xmm1
        movaps xmm2, xmm3
        movss xmm0, [eax]
        movss [eax], xmm1
        movlps xmm0, [eax]
        movhps [eax], xmm1
        movhlps xmm0, xmm1
        movlhps xmm2, xmm3
        addps xmm0, xmm1
        addss xmm2, [eax]
        mulps xmm0, xmm1
        divss xmm2, xmm3
        sqrtps xmm0, xmm1
        rsqrtss xmm2, xmm3
        rcpps xmm4, xmm5
        maxps xmm0, xmm1
        minss xmm2, xmm3
        andps xmm0, xmm1
        andnps xmm2, xmm3
        orps xmm4, xmm5
        xorps xmm6, xmm7
        cmpps xmm0, xmm1, 2
        cmpss xmm2, xmm3, 5
        shufps xmm0, xmm1, 0x44
        unpcklps xmm0, xmm1
        unpckhps xmm2, xmm3
        comiss xmm0, xmm1
        ucomiss xmm2, [eax]
        cvtpi2ps xmm0, mm1
        cvtps2pi mm0, xmm1
        cvttps2pi mm2, xmm3
        cvtsi2ss xmm0, eax
        cvtss2si eax, xmm1
        cvttss2si ecx, [eax]
        movmskps eax, xmm1
        movntps [eax], xmm0
        ldmxcsr [eax]
        stmxcsr [ebx]
        sfence
        prefetchnta [eax]
        prefetcht0 [eax]
        prefetcht1 [eax]
        prefetcht2 [eax]
        /* SSE2 */
        movapd xmm0, xmm1
        movupd xmm2, [eax]
        movsd xmm0, [eax]
        movsd [eax], xmm1
        movlpd xmm0, [eax]
        movhpd [eax], xmm1
        movdqa xmm0, [eax]
        movdqa [eax], xmm1
        movdqu xmm2, [ebx]
        movdqu [ebx], xmm3
        movd xmm0, eax
        movd eax, xmm1
        movq xmm0, [eax]
        movq [eax], xmm1
        movq xmm2, xmm3
        movq2dq xmm0, mm1
        movdq2q mm0, xmm1
        addpd xmm0, xmm1
        addsd xmm2, [eax]
        subsd xmm0, xmm1
        mulsd xmm0, xmm1
        divpd xmm2, xmm3
        sqrtsd xmm0, xmm1
        maxsd xmm0, xmm1
        minpd xmm0, xmm1
        andpd xmm0, xmm1
        xorpd xmm2, xmm3
        cmppd xmm0, xmm1, 1
        cmpsd xmm0, xmm1, 6
        shufpd xmm0, xmm1, 1
        unpcklpd xmm0, xmm1
        comisd xmm0, xmm1
        ucomisd xmm0, [eax]
        cvtsd2ss xmm0, xmm1
        cvtss2sd xmm0, xmm1
        cvtsi2sd xmm0, dword ptr [eax]
        cvtsd2si eax, xmm1
        cvttsd2si eax, xmm1
        cvtpd2ps xmm0, xmm1
        cvtps2pd xmm0, xmm1
        cvtdq2ps xmm0, xmm1
        cvtps2dq xmm0, xmm1
        cvttps2dq xmm0, xmm1
        cvtpd2dq xmm0, xmm1
        cvttpd2dq xmm0, xmm1
        cvtdq2pd xmm0, xmm1
        cvtpi2pd xmm0, mm1
        cvtpd2pi mm0, xmm1
        cvttpd2pi mm0, xmm1
        movmskpd eax, xmm1
        paddq xmm0, xmm1
        psubq mm0, mm1
        pmuludq xmm0, xmm1
        pshufd xmm0, xmm1, 0x1b
        pshuflw xmm0, xmm1, 0x1b
        pshufhw xmm0, xmm1, 0x1b
        pslldq xmm0, 4
        psrldq xmm1, 8
        psllw xmm2, 3
        psrad xmm3, xmm4
        punpcklqdq xmm0, xmm1
        punpckhqdq xmm2, xmm3
        pinsrw xmm0, eax, 1
        pextrw eax, xmm1, 2
        pmovmskb eax, xmm2
        maskmovdqu xmm0, xmm1
        movntdq [eax], xmm0
        movntpd [eax], xmm1
        movnti [eax], ecx
        lfence
        mfence
        clflush [eax]
        /* SSE3 */
        addsubps xmm0, xmm1
        addsubpd xmm0, xmm1
        haddps xmm0, xmm1
        haddpd xmm0, xmm1
        hsubps xmm0, xmm1
        hsubpd xmm0, xmm1
        movsldup xmm0, xmm1
        movshdup xmm0, xmm1
        movddup xmm0, xmm1
        lddqu xmm0, [eax]
        monitor
        mwait
        /* prefixes that change sizes, segments on memory */
        .byte 0x66, 0x67, 0x8b, 0x07
        .byte 0x67, 0x8b, 0x44, 0x24, 0x08
        .byte 0x66, 0x0f, 0xb6, 0xc0
        .byte 0x2e, 0x8b, 0x00
        .byte 0x36, 0x8b, 0x45, 0x00
        .byte 0x64, 0xa1, 0x00, 0x00, 0x00, 0x00
        .byte 0x65, 0x8b, 0x1d, 0x14, 0x00, 0x00, 0x00
        .byte 0xf3, 0xc3
        .byte 0x66, 0xcf
        .byte 0x66, 0x9c
        .byte 0x66, 0x60
        .byte 0x66, 0x6a, 0x05
        .byte 0x66, 0x68, 0x34, 0x12
        .byte 0x67, 0xe3, 0x00
        .byte 0x67, 0xe2, 0x00
        .byte 0x66, 0xe8, 0x00, 0x00
        .byte 0x0f, 0x0b
