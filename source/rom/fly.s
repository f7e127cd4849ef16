; tarnwick's flight on the camera engine (engine.s): joypad 1 flies the camera over the Mode 7 map.
;   Left/Right  turn (a full turn in the converter's turn time)
;   Up/Down     one map pixel forward/back along the heading
;   L/R         lower/raise the camera half a pixel
;   X/B         move the horizon one line up/down
;   Start       back to the start camera
; Buttons held together act together; each frame a button is held changes the camera once, and the
; frame after shows it. The map's values, palette and header come from map.inc, and so do its two
; LZ4 blocks, which lie after the program (fly.cfg says where); the start unpacks them with lz4.s
; and uploads them to VRAM in forced blank: the screen turns on at the first vertical blank after.
;
; The frame: the NMI handler counts the frame and lets the engine switch buffers (vertical blank);
; the main loop then reads the joypad, moves the camera and has the engine compute the next frame.
; This file is the place to start a game from: put its logic where fly_frame moves the camera.

.p816
.smart -

.include "map.inc"
.include "video.inc"

.import engine_init, engine_update, engine_vblank
.import engine_sine_of, engine_frame, camera_x, camera_y, camera_height, camera_angle, camera_horizon
.import engine_sky_top, engine_sky_bottom, engine_sky_on, engine_colour0
.import lz4_decode, lz4_upload_tilemap, lz4_upload_tiles
.importzp lz4_source, lz4_dest, lz4_size

HVBJOY   = $4212
JOY1L    = $4218

; Joypad 1 as the 16-bit word at $4218.
PAD_B     = $8000
PAD_START = $1000
PAD_UP    = $0800
PAD_DOWN  = $0400
PAD_LEFT  = $0200
PAD_RIGHT = $0100
PAD_X     = $0040
PAD_L     = $0020
PAD_R     = $0010

LOWEST    = 64                  ; 4 pixels, in 1/16 pixel
HIGHEST   = 8192                ; 512 pixels
CLIMB     = 8                   ; half a pixel a frame
LAST_ROW  = 223
MAP_PLANE = 16384               ; bytes of the tilemap and of the tile pixels, each unpacked

; direct page of the flight (the engine's scratch lies below $0040, the decoder's from $0080 on)
pad      = $40
step     = $42                  ; 32-bit signed step
displayed = $46                 ; the frame counter when the last buffer was handed over

.segment "CODE"

reset:
        sei
        clc
        xce
        rep #$38
        .a16
        .i16
        ldx #$1FFF
        txs
        lda #$0000
        tcd
        sep #$20
        .a8
        lda #$01
        sta MEMSEL              ; banks $80 and up at the fast ROM speed
        jml fast_reset + $800000
fast_reset:
        lda #$80
        pha
        plb                     ; data bank $80: registers, the low work RAM and this bank, fast
        lda #$80
        sta INIDISP             ; forced blank while the video memory is filled
        stz NMITIMEN
        stz HDMAEN
        jsr clear_video_registers
        jsr hide_sprites
        jsr upload_map
        jsr upload_palette
        rep #$30
        .a16
        .i16
        jsr engine_init
        jsr start_sky
        jsr start_camera
        stz engine_frame
        stz engine_frame + 2
        jsr engine_update       ; the first frame, shown at the first vertical blank
        sep #$20
        .a8
        lda RDNMI
        lda #$81
        sta NMITIMEN            ; NMI and the joypad's automatic read
        rep #$20
        .a16
forever:
        lda engine_frame
        sta displayed
:       wai                     ; until the NMI has handed the last frame over
        lda engine_frame
        cmp displayed
        beq :-
        jsr fly_frame
        jsr engine_update
        bra forever

; The camera where the converter put it.
start_camera:
        lda fly_start_x
        sta camera_x
        lda fly_start_x + 2
        sta camera_x + 2
        lda fly_start_y
        sta camera_y
        lda fly_start_y + 2
        sta camera_y + 2
        lda fly_start_height
        sta camera_height
        lda fly_start_angle
        sta camera_angle
        lda fly_start_horizon
        sta camera_horizon
        rts

; The sky of map.inc (none: colour 0 stays the palette's), and the palette's colour 0 that the
; engine shows again from the horizon down.
start_sky:
        lda fly_sky_top
        sta engine_sky_top
        lda fly_sky_bottom
        sta engine_sky_bottom
        lda fly_sky_on
        and #$00FF
        sta engine_sky_on
        lda fly_palette
        sta engine_colour0
        rts

; One frame of flight: the joypad moves the camera.
fly_frame:
        sep #$20
        .a8
:       lda HVBJOY              ; the automatic read is done a few lines into vertical blank
        and #$01
        bne :-
        rep #$20
        .a16
        lda JOY1L
        sta pad
        bit #PAD_START
        beq :+
        jmp start_camera
:       lda pad
        bit #PAD_RIGHT
        beq :+
        lda camera_angle
        clc
        adc fly_turn_step
        sta camera_angle
:       lda pad
        bit #PAD_LEFT
        beq :+
        lda camera_angle
        sec
        sbc fly_turn_step
        sta camera_angle
:       lda pad
        bit #PAD_R
        beq :+
        lda camera_height
        clc
        adc #CLIMB
        cmp #HIGHEST + 1
        bcc @high
        lda #HIGHEST
@high:  sta camera_height
:       lda pad
        bit #PAD_L
        beq :+
        lda camera_height
        sec
        sbc #CLIMB
        cmp #LOWEST
        bcs @low
        lda #LOWEST
@low:   sta camera_height
:       lda pad
        bit #PAD_X
        beq :+
        lda camera_horizon
        beq :+
        dec camera_horizon
:       lda pad
        bit #PAD_B
        beq :+
        lda camera_horizon
        cmp #LAST_ROW
        bcs :+
        inc camera_horizon
:       lda pad
        bit #PAD_UP
        beq :+
        jsr forward_step
        jsr add_step_x
        jsr forward_step_y
        jsr add_step_y
:       lda pad
        bit #PAD_DOWN
        beq :+
        jsr forward_step
        jsr negate_step
        jsr add_step_x
        jsr forward_step_y
        jsr negate_step
        jsr add_step_y
:       rts

; step = one map pixel along the heading, in 1/256 pixels: sine / 64 across, -cosine / 64 down.
forward_step:
        lda camera_angle
        bra sine_step
forward_step_y:
        lda camera_angle
        clc
        adc #16384              ; cos(a) = sin(a + a quarter turn), then negated
        jsr sine_step
        jmp negate_step
sine_step:
        lsr a
        lsr a
        lsr a
        lsr a
        lsr a
        and #$FFFE
        jsr engine_sine_of
        .repeat 6
        cmp #$8000
        ror a
        .endrepeat
        sta step
        stz step + 2
        bit #$8000
        beq :+
        dec step + 2
:       rts

negate_step:
        lda step
        eor #$FFFF
        clc
        adc #$0001
        sta step
        lda step + 2
        eor #$FFFF
        adc #$0000
        sta step + 2
        rts

        CAMERA_STEPS camera_x, camera_y, fly_wrap

        .a8
        CLEAR_VIDEO_REGISTERS fly_m7sel

        HIDE_SPRITES

; The map: each block unpacked into bank $7F and uploaded, the tilemap into VRAM's low bytes and
; the tile pixels into its high bytes, the 32 KiB that Mode 7 reads. The decoder runs from bank $80
; on, where it and the blocks read at the fast ROM speed.
upload_map:
        ldx fly_map_block
        lda fly_map_block + 2
        jsr unpack_plane
        jsl lz4_upload_tilemap + $800000
        ldx fly_tiles_block
        lda fly_tiles_block + 2
        jsr unpack_plane
        jsl lz4_upload_tiles + $800000
        rts

; The block at A:X (bank, address) unpacked to $7F0000.
unpack_plane:
        stx lz4_source
        sta lz4_source + 2
        ldx #$0000
        stx lz4_dest
        ldx #MAP_PLANE
        stx lz4_size
        jsl lz4_decode + $800000
        rts

        UPLOAD_PALETTE fly_palette

; --- once per frame, in vertical blank --------------------------------------------------------
nmi:
        jml fast_nmi + $800000
fast_nmi:
        rep #$30
        .a16
        .i16
        pha
        phx
        phy
        phb
        phd
        lda #$0000
        tcd
        sep #$20
        .a8
        lda #$80
        pha
        plb
        lda RDNMI
        rep #$20
        .a16
        jsr engine_vblank
        inc engine_frame
        bne :+
        inc engine_frame + 2
:       sep #$20
        .a8
        lda #$0F
        sta INIDISP             ; full brightness from the next frame on
        rep #$30
        .a16
        pld
        plb
        ply
        plx
        pla
        rti

ignore:
        rti

; --- the map's values (map.inc) ---------------------------------------------------------------
.segment "PARAMS"
fly_start_x:       .dword MAP_START_X
fly_start_y:       .dword MAP_START_Y
fly_start_height:  .word MAP_START_HEIGHT
fly_start_angle:   .word MAP_START_ANGLE
fly_start_horizon: .word MAP_START_HORIZON
fly_turn_step:     .word MAP_TURN_STEP
fly_m7sel:         .byte MAP_M7SEL
fly_wrap:          .byte MAP_WRAP
fly_map_block:     .faraddr map_tilemap_lz4 + $800000  ; the tilemap's LZ4 block, read in bank $80 on
fly_tiles_block:   .faraddr map_tiles_lz4 + $800000    ; the tile pixels' LZ4 block
fly_sky_top:       .word MAP_SKY_TOP
fly_sky_bottom:    .word MAP_SKY_BOTTOM
fly_sky_on:        .byte MAP_SKY_ON
fly_palette:       map_palette

.export fly_start_x, fly_start_y, fly_start_height, fly_start_angle, fly_start_horizon
.export fly_turn_step, fly_m7sel, fly_wrap, fly_map_block, fly_tiles_block, fly_palette
.export fly_sky_top, fly_sky_bottom, fly_sky_on

; The map's LZ4 blocks: those that bank 0 has room for from its first byte after the program on,
; the others from bank 1's start on (fly.cfg).
.segment "BLOCKS"
fly_blocks:
        map_blocks
.export fly_blocks

.segment "HEADER"
        map_header

.segment "BLOCKS1"
        map_blocks_bank1

.segment "BLOCKS2"
        map_blocks_bank2

.segment "VECTORS"
        .word 0, 0
        .word .loword(ignore)   ; COP
        .word .loword(ignore)   ; BRK
        .word .loword(ignore)   ; ABORT
        .word .loword(nmi)      ; NMI
        .word 0
        .word .loword(ignore)   ; IRQ
        .word 0, 0
        .word .loword(ignore)   ; COP (emulation mode)
        .word 0
        .word .loword(ignore)   ; ABORT (emulation mode)
        .word .loword(ignore)   ; NMI (emulation mode)
        .word .loword(reset)    ; RESET
        .word .loword(ignore)   ; IRQ and BRK (emulation mode)
