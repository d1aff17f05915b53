; OPENIDX.COM FOLDER INDEX OUT: opens, with INT 21h, each name of a name
; index (FILES.IDX: 12 bytes of name, 4 of number, CR LF) in FOLDER (as
; "C:\DIR\"), and writes for each a line of its 12 bytes and the size of
; the file it opened, or "ERR" and the DOS error.
        org 100h

start:  mov si, 81h             ; the command tail
        mov di, folder
        call word_to
        mov di, index_name
        call word_to
        mov di, out_name
        call word_to

        mov dx, index_name      ; open the index to read
        mov ax, 3D00h
        int 21h
        jc fail
        mov [index], ax
        mov dx, out_name        ; create the output
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc fail
        mov [out], ax

next:   mov ah, 3Fh             ; one index line
        mov bx, [index]
        mov cx, 18
        mov dx, line
        int 21h
        jc done
        cmp ax, 18
        jb done

        mov si, folder          ; the path: FOLDER and the name, its spaces off
        mov di, path
copy:   lodsb
        or al, al
        jz named
        stosb
        jmp copy
named:  mov si, line
        mov cx, 12
name:   lodsb
        cmp al, ' '
        je ended
        stosb
        loop name
ended:  xor al, al
        stosb

        mov di, report          ; the line out starts with the name's 12 bytes
        mov si, line
        mov cx, 12
        rep movsb
        mov al, ' '
        stosb

        mov dx, path            ; open it, and its size by a seek to its end
        mov ax, 3D00h
        int 21h
        jc error
        mov bx, ax
        mov ax, 4202h
        xor cx, cx
        xor dx, dx
        int 21h
        push ax
        mov ah, 3Eh
        int 21h
        pop ax
        call decimal
        jmp write
error:  mov byte [di], 'E'
        mov byte [di + 1], 'R'
        mov byte [di + 2], 'R'
        add di, 3
        mov byte [di], ' '
        inc di
        call decimal

write:  mov ax, 0A0Dh
        stosw
        mov cx, di
        sub cx, report
        mov dx, report
        mov bx, [out]
        mov ah, 40h
        int 21h
        jmp next

done:   mov bx, [out]
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h

; The next word of the command tail at SI into DI, ended with a NUL.
word_to:
skip:   lodsb
        cmp al, ' '
        je skip
take:   cmp al, 0Dh
        je taken
        cmp al, ' '
        je taken
        stosb
        lodsb
        jmp take
taken:  xor al, al
        stosb
        ret

; AX in decimal at DI.
decimal:
        mov bx, 10
        xor cx, cx
divide: xor dx, dx
        div bx
        push dx
        inc cx
        or ax, ax
        jnz divide
digit:  pop ax
        add al, '0'
        stosb
        loop digit
        ret

index:      dw 0
out:        dw 0
folder:     times 80 db 0
index_name: times 80 db 0
out_name:   times 80 db 0
line:       times 18 db 0
path:       times 100 db 0
report:     times 40 db 0
