; tarnwick's LZ4 decoder and plane upload for the 65816 (ca65). The converter's --compress lz4
; writes a Mode 7 map as two raw LZ4 blocks, the tilemap and the tile pixels; these routines bring
; them back: lz4_decode unpacks a block from ROM into work RAM, lz4_upload_tilemap and
; lz4_upload_tiles copy an unpacked plane by DMA into VRAM's low or high bytes.
;
; Use: .include this file (its code goes in CODE, its variables in ZEROPAGE), or assemble it as an
; object of its own and .import the routines (.importzp the three variables that they take).
; Before the .include (or with ca65 -D when it is assembled alone) a game may set:
;   LZ4_BUFFER_BANK  work RAM bank the planes are unpacked to: $7E or $7F (default $7F)
;   LZ4_BANK_START   first address of a ROM bank's bytes: $8000 LoROM (default), $0000 HiROM, so
;                    that a block that runs off a bank's end goes on at the next bank's start
;   LZ4_DMA_CHANNEL  the DMA channel the routines use, 0 to 7 (default 7)
;
; The block format: sequences of a token (literal count in its high nibble, match length - 4 in
; its low one, 15 meaning more length bytes follow, each added, until one is not 255), the
; literals, a 16-bit little-endian match offset back into the output, and the match length's
; extra bytes; the last sequence has literals only. The decoder stops when the output is full, so
; it needs the decompressed size, which the include file names (track_map_lz4_decompressed_size).

.p816

.ifndef LZ4_BUFFER_BANK
LZ4_BUFFER_BANK = $7F
.endif
.ifndef LZ4_BANK_START
LZ4_BANK_START = $8000
.endif
.ifndef LZ4_DMA_CHANNEL
LZ4_DMA_CHANNEL = 7
.endif

; A literal run at least this long goes by DMA (from ROM through WMDATA to work RAM, 8 master
; cycles a byte); shorter ones are cheaper by MVN (about 50) than the DMA's set-up.
LZ4_DMA_MIN = 16

LZ4_VMAIN   = $002115
LZ4_VMADDL  = $002116
LZ4_WMADDL  = $002181
LZ4_WMADDH  = $002183
LZ4_MDMAEN  = $00420B
LZ4_DMAP    = $004300 + LZ4_DMA_CHANNEL * 16
LZ4_BBAD    = LZ4_DMAP + 1
LZ4_A1T     = LZ4_DMAP + 2
LZ4_A1B     = LZ4_DMAP + 4
LZ4_DAS     = LZ4_DMAP + 5
LZ4_CHANNEL = 1 << LZ4_DMA_CHANNEL

.export lz4_decode, lz4_upload_tilemap, lz4_upload_tiles
.exportzp lz4_source, lz4_dest, lz4_size

.segment "ZEROPAGE"
; What the routines take (the caller writes them with D = $0000, as ca65 addresses zero page).
lz4_source:  .res 3     ; lz4_decode: the block's first byte, 24-bit (bank and address)
lz4_dest:    .res 2     ; the plane's address in bank LZ4_BUFFER_BANK
lz4_size:    .res 2     ; the plane's size in bytes (the decompressed size), 1 to 65535
; The decoder's own.
lz4_end:     .res 2     ; where the output ends
lz4_count:   .res 2     ; a literal count or a match length
lz4_byte:    .res 2     ; a length byte; the high byte stays zero
lz4_offset:  .res 2     ; the match offset
lz4_read:    .res 2     ; the read position while a match is copied
lz4_run:     .res 2     ; the literals of one piece of a run
lz4_token:   .res 1
lz4_bank:    .res 1     ; the bank being read
lz4_copy:    .res 4     ; MVN from that bank into the buffer, and RTL: run from work RAM, as
                        ; MVN's banks are part of the instruction

.segment "CODE"

; One byte of the block into A (8 bits); X steps on and crosses into the next bank at its end.
.macro lz4_next_byte
        lda a:$0000, x
        inx
        bne :+
        jsr lz4_next_bank
:
.endmacro

; lz4_decode: unpacks one LZ4 block.
;   Takes:    lz4_source (the block in ROM, not in work RAM, which DMA cannot read into WMDATA;
;             it may run from one bank into the next), lz4_dest and lz4_size (where the plane goes
;             in bank LZ4_BUFFER_BANK, and its decompressed size; the plane must end within the
;             bank). Any register sizes, any D, B.
;   Leaves:   the plane at LZ4_BUFFER_BANK:lz4_dest. lz4_source, lz4_dest and lz4_size are kept,
;             so that an upload can follow at once. P, D and B as they were; A, X, Y changed.
;   Uses:     the ZEROPAGE bytes above (four of them hold a routine the decoder writes and calls),
;             13 bytes of stack (the return address included), DMA channel LZ4_DMA_CHANNEL and
;             WMADD/WMDATA ($2180-$2183), which no interrupt handler may use meanwhile.
;   When:     at any time of the frame, with the screen on or off. On a console of CPU version 1
;             an HDMA transfer that meets a DMA can hang it: decode before HDMA is switched on.
;   Speed:    measured on the emulator in slow ROM (tests/console/Lz4Decoder_test.cpp), both
;             planes of a map: the sample about 3,400 bytes per frame (32 KiB in 9.7 frames), a
;             fitted photograph about 3,400, pixels that do not pack (long literal runs) about
;             11,100. A match costs about 60 cycles and 7 a byte (MVN), a literal run of 16 bytes
;             or more 8 master cycles a byte (DMA, split at a bank's end), a shorter one about 50
;             cycles and 7 a byte (MVN run from work RAM). In FastROM (MEMSEL set, the code and the
;             blocks in banks $80 and up) the sample goes at about 3,900 bytes per frame, the
;             pixels that do not pack at about 12,400.
;   Call:     jsl lz4_decode
lz4_decode:
        php
        phb
        phd
        rep #$30
        .a16
        .i16
        lda #$0000
        tcd                     ; our variables in zero page
        lda z:lz4_size
        bne :+
        jmp @done               ; nothing to unpack
:       clc
        adc z:lz4_dest
        sta z:lz4_end
        stz z:lz4_byte
        lda #(LZ4_BUFFER_BANK << 8) | $54
        sta z:lz4_copy          ; MVN into the buffer's bank; the source bank follows
        ldx z:lz4_source        ; X: where the next byte is read, in bank B
        ldy z:lz4_dest          ; Y: where the next byte is written
        sep #$20
        .a8
        lda #$6B
        sta z:lz4_copy + 3      ; RTL
        lda #$00
        sta f:LZ4_DMAP          ; A-bus to B-bus, one register, the address stepping up
        lda #<$2180
        sta f:LZ4_BBAD          ; WMDATA
        lda #(LZ4_BUFFER_BANK & 1)
        sta f:LZ4_WMADDH
        lda z:lz4_source + 2
        sta z:lz4_bank
        sta z:lz4_copy + 2
        pha
        plb

@sequence:
        lz4_next_byte
        sta z:lz4_token
        cmp #$10
        bcc @match              ; no literals
        cmp #$F0
        bcs @long_literals      ; 15 or more: a count follows
        cpx #$10000 - 14
        bcs @long_literals      ; the run may cross the bank's end
        lsr a                   ; 1 to 14 literals, all in this bank
        lsr a
        lsr a
        lsr a
        dec a                   ; MVN moves A + 1 bytes
        rep #$20
        .a16
        and #$00FF
        jsl lz4_copy
        sep #$20
        .a8
        lda z:lz4_bank          ; MVN left B at the buffer's bank
        pha
        plb
        bra @literals_done
@long_literals:
        lsr a
        lsr a
        lsr a
        lsr a
        sta z:lz4_count
        stz z:lz4_count + 1
        cmp #15
        bne :+
        jsr lz4_read_length
:       jsr lz4_literals
@literals_done:
        cpy z:lz4_end
        beq @done               ; the last sequence has no match

@match:
        lz4_next_byte
        sta z:lz4_offset
        lz4_next_byte
        sta z:lz4_offset + 1
        lda z:lz4_token
        and #$0F
        cmp #15
        beq @long_match
        rep #$21                ; and carry clear
        .a16
        and #$000F
        adc #3                  ; MVN moves A + 1 bytes: the length, nibble + 4, less one
@move:  sta z:lz4_count
        stx z:lz4_read
        tya                     ; MVN writes at Y
        sec
        sbc z:lz4_offset
        tax                     ; and reads at X: an overlapping match repeats what it has written
        lda z:lz4_count
        mvn #LZ4_BUFFER_BANK, #LZ4_BUFFER_BANK
        ldx z:lz4_read
        sep #$20
        .a8
        lda z:lz4_bank          ; MVN left B at the output's bank
        pha
        plb
        jmp @sequence
@long_match:
        sta z:lz4_count
        stz z:lz4_count + 1
        jsr lz4_read_length
        rep #$21
        .a16
        lda z:lz4_count
        adc #3
        bra @move

@done:
        pld
        plb
        plp
        rtl

; Adds the length bytes that follow a nibble of 15 to lz4_count. A 8 bits.
lz4_read_length:
        .a8
        lz4_next_byte
        sta z:lz4_byte
        rep #$20
        .a16
        lda z:lz4_count
        clc
        adc z:lz4_byte
        sta z:lz4_count
        sep #$20
        .a8
        lda z:lz4_byte
        cmp #$FF
        beq lz4_read_length
        rts

; Copies lz4_count (1 or more) literals from B:X to the output at Y, in pieces that end at the
; bank's end: a piece of LZ4_DMA_MIN bytes or more by DMA, a shorter one by MVN. A 8 bits.
lz4_literals:
        .a8
        rep #$20
        .a16
@piece: txa
        clc
        adc z:lz4_count
        bcc @whole              ; the run ends inside this bank
        txa                     ; else this bank's part first, $10000 - X bytes: a DMA's
        eor #$FFFF              ; address wraps within its bank, and so does MVN's
        inc a
        bra @copy
@whole: lda z:lz4_count
@copy:  sta z:lz4_run
        cmp #LZ4_DMA_MIN
        bcc @move
        jsr lz4_dma
        bra @next
@move:  dec a                   ; MVN moves A + 1 bytes
        jsl lz4_copy
        sep #$20
        .a8
        lda z:lz4_bank
        pha
        plb
        rep #$20
        .a16
@next:  lda z:lz4_count
        sec
        sbc z:lz4_run
        sta z:lz4_count
        cpx #$0000
        bne @more               ; X ran off the bank's end: reading goes on in the next
        sep #$20
        .a8
        jsr lz4_next_bank
        rep #$20
        .a16
@more:  lda z:lz4_count
        bne @piece
        sep #$20
        .a8
        rts

; lz4_run (16 bits, 1 or more) literals by DMA from B:X through WMDATA to the output at Y; X and Y
; step on past them (X to 0 at the bank's end, for the caller to move on). A 16 bits.
lz4_dma:
        .a16
        lda z:lz4_run
        sta f:LZ4_DAS
        tya
        sta f:LZ4_WMADDL
        clc
        adc z:lz4_run
        tay
        txa
        sta f:LZ4_A1T
        clc
        adc z:lz4_run
        tax
        sep #$20
        .a8
        lda z:lz4_bank
        sta f:LZ4_A1B
        lda #LZ4_CHANNEL
        sta f:LZ4_MDMAEN        ; the CPU waits while it runs
        rep #$20
        .a16
        rts

; X ran off the end of bank B: reading goes on at the next bank's start. A 8 bits, kept.
lz4_next_bank:
        .a8
        pha
        lda z:lz4_bank
        inc a
        sta z:lz4_bank
        sta z:lz4_copy + 2      ; lz4_copy's MVN reads there too
        pha
        plb
        pla
        ldx #LZ4_BANK_START
        rts

; lz4_upload_tilemap, lz4_upload_tiles: copy an unpacked plane to VRAM from word 0, the tilemap
; into the words' low bytes, the tile pixels into their high bytes, which is how Mode 7 reads them.
;   Takes:    lz4_dest and lz4_size (the plane at LZ4_BUFFER_BANK:lz4_dest, its size in bytes:
;             16,384 for a Mode 7 plane), as lz4_decode leaves them. Any register sizes, any D, B.
;   Leaves:   VRAM's low (tilemap) or high (tiles) bytes of words 0 to lz4_size - 1; the other
;             byte of each word as it was. P, D, B, A, X, Y as they were. VMAIN is left stepping
;             after the byte written.
;   Uses:     DMA channel LZ4_DMA_CHANNEL, VMAIN, VMADD, 5 bytes of stack.
;   When:     in forced blank (INIDISP bit 7 set) or vertical blank, where VRAM takes writes.
;   Speed:    8 master cycles a byte: a 16,384-byte plane in about 131,000 master cycles, a third
;             of a frame.
;   Call:     jsl lz4_upload_tilemap or jsl lz4_upload_tiles
lz4_upload_tilemap:
        php
        rep #$30
        .a16
        .i16
        pha
        lda #$1800              ; VMAIN $00: the address steps after the low byte; VMDATAL
        bra lz4_upload
lz4_upload_tiles:
        php
        rep #$30
        .a16
        .i16
        pha
        lda #$1980              ; VMAIN $80: the address steps after the high byte; VMDATAH
lz4_upload:
        phd
        pha
        lda #$0000
        tcd
        lda z:lz4_size
        beq @empty              ; a DMA of 0 bytes would copy 65,536
        sta f:LZ4_DAS
        lda z:lz4_dest
        sta f:LZ4_A1T
        lda #$0000
        sta f:LZ4_VMADDL
        sep #$20
        .a8
        pla
        sta f:LZ4_VMAIN
        pla
        sta f:LZ4_BBAD
        lda #$00
        sta f:LZ4_DMAP          ; A-bus to B-bus, one register, the address stepping up
        lda #LZ4_BUFFER_BANK
        sta f:LZ4_A1B
        lda #LZ4_CHANNEL
        sta f:LZ4_MDMAEN
        bra @out
@empty: pla
@out:   rep #$20
        .a16
        pld
        pla
        plp
        rtl
