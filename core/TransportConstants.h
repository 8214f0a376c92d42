#pragma once
// Constants that every program speaking the transaction protocol with this client must share: the
// handshake's key texts, its scrambling constant and refusal mask, the empty-passphrase key and the
// header transforms. They are public (obscurity, not secrecy) and pinned by known-answer tests; the
// test peers read them from here and from nowhere else of the client's.
//
// Header-only on purpose, in the lowest layer that reads it: the core's passphrase keys and the test
// peers use it without linking anything above the core.
#include <cstdint>

namespace TransportConstants {

// Key texts. Their lengths are byte counts and enter the asked offset R mod (length - 19) as such.
constexpr uint32_t kDefaultKeyTextLength = 31;     // used when a connection is given no key text
constexpr uint32_t kServerKeyTextLength = 1578;    // "%ZQW" connections of the client
constexpr uint32_t kConsoleKeyTextLength = 3192;   // "%WJM" remote console connections

constexpr char kDefaultKeyText[kDefaultKeyTextLength + 1] =
    "(4A2ft2SDb7v+,3k-uW6A7jARMXDO,t";

constexpr char kServerKeyText[kServerKeyTextLength + 1] =
    ".1xu)nz9t9eZ-];MJNbTEd:ASC.CHH/1F4)kWxY9sG*+4VVh7T8OXKDbFOrZFqt!iKLkg/Z4Sza-+WW,9-4YLvFW!UhI.RK)"
    "E8dRm+p(,kZPa3Q[c1J)w;(3b:v*1 6EG+TGtp8r]7a m!V7VLjnf-51q6zcoN)7IU]-vmL(7 x05kPjbgK?+lwtyt;-rH-Y"
    ".exESCwWTtrQ-Mo07ZDVHU?] 6OxYlaJ]T?bgkjD8.mea /Zj![8*HCP ky:gJcCfcK3M*aBjrPwro0xXiIAuDtZ,jKsv4KN"
    "6JyQYE=Fm*+]-9s!jkY)TMqb7MufNTIeQW=CK;eHrO!cK!D26e!*]*)z3/LzJci32vj44qxfwpgJ*y4.zZE34gs7TZ]w0wYq"
    "[5izu[zG=ize8o/*.=cT1D;X-zHHlUeIz+4nN-as]*khYS?vFHEYt+DxH3vv/E[M5Obu9o1peglIdKugtA7 lneXDOm6Y/!q"
    "HsoeJ6XKxczsavbG]Yp:e)6SFwG0yJ?K* tr4rwKs62W[Go!0*O[UF=)8 ,YcX=L?LBz:c63]yQ!W/McSZ5oDvFsD)*4+8Tv"
    "pSVsN=gptMHkj?5:U.UDK]BffHS 1A8ekvRGJrf,Tu?QgxMK5qIZTqQjkHu.asY /9;.2oD[xgk/x=C4OJoQxJYAdUe=SS)i"
    "[;47JTdej2s)jG I(P4;rey!t,j:,t=NkQ;vq.pZQKlqb8ZUgRx/We+oHKy3oq+lJm66yOx9wH?Os Fo]sBs9sWQ,l3(VSR["
    ",NcKlL56K+lflr5C-GJY1fkE*lNWpxoc,[b1ND.B]!xkLj92?3.=w](1O 6LoPtM)er!xV)YyBn,xVhjG0)L= I34hSNF,Yo"
    "8M4JWv1b!v?KrUr[)ITH6?rql=RLm!/U.6C[:pMNgZbGsc]=rN?OVdnddhT;BBE!.GD0V+8cx4H+IHzcf*JGv?L/J3!eGQtk"
    "u0lhA7IG3xrxvP)Y(YTDRDecq)lG6Ag=5+YNRE/SrAyzEOJ?oN![m,!wQL LvCxKx*pZbUn-imuw2klNiEct?3TZ2w+ KIP,"
    "5 ALj[u]dI3xkl2X0 vMcMTG2oE9)Ue)wqzs4kVsN:D63]eRiD;0ylSv7;u+1t)7Ogsg3h)2DBYIdmPhbi 0M5=*xDI[Vufs"
    "*7v7HQ+LylCFgk/WW8,/hfEoRTE38wT1U4e4Zv?U?ifPg/C2hhRV1JJQ4haNpFI.HI5B;Do(fRRjONy+wl9YY+?,HJL3,f!*"
    "7/ZCuLZJ +*j6l7+k]1Yev cfFvPoS sdjAIu3QrZlXN*KSILmHbr-WoZoy,jGPfanKmDxh!LIE*:zVtgv4Xgq)IT-a:WhDe"
    "M8xHgown5A;(X!!?]eJCXkA,0VblH3FGY7Z5arbheemxbx9Ae7*Eza/q*Gx:ZW17*S6g=7iAw*7ONB87qG1FdLiG-[KlP4z="
    "TPQChigEh Sz7rx14Jr:kQ:wmAaYH7;!No9fbqXbg6)zqrQ(Y Mk]=tqC71Wi/mU.XpEz7j0Nrzz?s322]f[9=fV0-zQIy0*"
    "y2tJ(S0g9lYCr?Vp=uIC--:GJ)XkI56HP rk7lwe]i";

constexpr char kConsoleKeyText[kConsoleKeyTextLength + 1] =
    "iFL/Zs0-M;2lD!57Q+BjUCARVX*Ql;wDvaTjlz=N+H?/y?bT[skmC05x68]4CfRgZATT53pm/0C.(H;b)hkdcl2[L0hnat?h"
    "z*(Rd-OkDK[w=j.a9e]/,X+WQlPX;4hM-kypcyDaNFJbrdJNzLfeMKQsoG2aMcuQgbY6O+gat:fM.oAUb-8qivR;/5)WV=pu"
    "RXyFif/e!KbpozC(YG,ZelSx/r[JJrLYE:lX=1b27vobW.kjnyW.eKcCc8qHMz.GiHGt3.Jl[F0fw8k4msa6Qi9VEowyXZCK"
    "9w:)/UC+5n=KQlO+xGv0gb2x9s52qN,+1-aP7wpdGlamoqaeiHSzP:Ul1CIl]*oXpAM4db0Wzz/IqLCA.)g3j4((cs:e+=3Q"
    "RIT7u?LJxBNh;.-2-qsn7Hzwc](Gyu!Aya9ng5gvtM]JRKg*e?zQwfcN[gq:jdeMaqIsHFE:/Juxbw+*DoK?MWuk!B98OF4K"
    "(!ngVLfW[mLpjyrm[rY!;ltoz80W6yH2Em?DEy9u+?1O8(ozy1Z168,)+Fs.z(QkWldPjBWPfmJvA[yE):qn87.yH2 q/TO/"
    "0e,UcMtdTiPuR7+kMopt)pa*UoXu+qN(y569y7QJ5*GhXN.LrI8 swe7*UksOiCsP8t?b;6jRePD[RTxz)Cu7PAp)i+GX7It"
    "0x t82PE2ifBBbPr!hGPAewno(6gpJo5XDPv/ [BiIl:+X/0jy,;NlyyzjajbsP.N!Xxw1K+E1:PWMeT207Akz?x9)-I5nko"
    "6:3ueU(metpet+Ehn;bKFG5hIOY7Fvi1EIYrB,n I:[1g-Kgs!rn.zB2cFK x5=6X7B5SDey 9Y1fy3!N,vBWWG!nS[+/a,3"
    "t3ovJPGVaG57lu:8q?y6RFPY6Xh5T.(i]!SXZ:L4J(Vo4iyXN=/f=.v=)fWBHl(dP6]hEp*h?z-2?NVvR.y=IMd[])VeG7dA"
    "W7JY(+/-lvmTSaS7wbUP*9 RACxX6oUFLxb.554qL-?7* il =1FP0(c.zKtWAoWC(Waz-oR+F/ vuIUB[6XvfGVKTayZ/Q="
    "tqkQ?ZMrK0*qCzg=?Y?sbl,Ep]WTzW-36ptgz]gStcY)+/q44]NnnSj1F6=3gNdNn3Mm:n!p*5B9[6[8AsTv-g-3]bpwIYNM"
    "JLucE2DF?,Yw74yK9OU()jG3pwe)=0kcNE7JiKh4PF;;ZADFoT5!DqCWyP3yEV5d7,yywh)[qEa.Jd5PZ]v.ZQWqUk[ch-?U"
    "uBb!kfOQ9Cnrn==C-Oh5VpSi?6[SodNA,cYCRTXb4yzLtOXBH:)OBB[c5WU!vOQvrvruXgfAxt!pR6b5F=,+R:*Ny:zP!YMA"
    "VcbojOdm(vpUTUZi5vntpZ98MS(yRDY0*omBx/4]Hg!/X,Hpa.1PSnO=j[[.Kd]( 5T2!9*/l!iaXcMzRYLDy*KphV0AV]6!"
    "md2Z4Ro.+]+yl]Pmu;[ORI(MplioMrkos?!TBfPAhclil!N3q8jb9fu.NuJgIPGjX9i5vPk,4.iKangDtpeI8)E1(Z;);A)+"
    "OUtLSSmeoo4Z!wH2?TM-X/r+Jv*4e2o[vg!M-)U1]t0Ev9F7czFJri=V]Kx]0KMnU1C]iI?Xa7U]9o7K(6n/ukjDrK7,(s/O"
    "U[KU!pjtR+hLS5mEb[xsd=qAVi,KLs,]mnc!d?R8/,M-[Kk6U5K[CS=1We6KnJ:?2mJIGM-*II+Jd;6uBbIZB.tyXsOqxJ6x"
    ";2RaPK!DD.+9 I6;)2;1Ia iYoM1U.Rh]e aQluU:Xf ?x])RmwMF[ZM!xT*mtW!st5vPg0c:K8ZW95nrn1aO?OMFoHLm/S2"
    "o+x!fKB G=ujh=x(L.?LokKr7KarSyP[N ACypXNhyQT:)!z=KU/RXpI8++nUA6bveyG1Z1T2?!bBhr25hi6+2q9b=zD;vkj"
    "krOG5y;AvahH+K5-i?;?2S!(808K]Uk;1Ey[!jGz?M(qPSAYe7/jB9?pSGGkHzd46T//Ew6TuE*Tb1]dcB/lHTAsEQB /k2w"
    "0SC4z7o!9w[84yrCEeu?gvhfQ22?OG 8CJ8h.5HJi 8a91HO/0rLCIPG6SdnEU8bCL0d;x,r0UHkp0FABDi4eBihexm;Z,3."
    "4.ZA*V0kSnNaEw.J?IiT+.3i4sRNzyrw*A8DU5=NqYzfSBx;Bhq JH?76[(+[o.)y5=7+Gqzr]Drq0RW0whs/QHcANIhDagd"
    ")57(UK5,5Qi3pV8v!N:ul?uj.BLft*zF]-CfQF6yz?LeV6svepXB)Z]3RC4! mzay82tG.U41pXkDsmF*xJ/U4DPG*Y6zL? "
    "MHZvI9kgQ,HKdVW:I/m,SKAEyx;)kmwLDAnJR+Ng=s1RDE!Q ZXxWXjAtT.RlI*wHl??t(CIr!8R7f6]:NqJGgBh1nNQyT,e"
    "KtQ NfHRNuW!Vm*m+mM3ByvGCQi/FWz7+(vzW/!=)ztSBONk+W*bDk4[1osJqlo(;uMiuT=5sbiNWFQZf=4 iZ)p[t.9kouu"
    "KWC8lrfwmKOO4Z0YX:*HQIlMy2iz;ikbxO+i?58CB?pqQytUiQTm)AS:8P)Nm1J  bhSSewez8pC99C)qjVD(4;RKExQ8v E"
    ";12PV;fz0cxlbZ6xXNXlepn4(S=NF GjWKYgn8qDsDdnSOwVdjE-)=p6s)o;l.J1]?iH hDfB3kKe(3qK)rdo!P1KLT,7p!z"
    ",u4Z9vb6bP sZHfnyfR+LDBcHBY4,I(uQq9F[2UUiTFyGSzlQB;h:Wxmn7wV*,mtd-GTrGD:l;izoej(kS!/;D9NtS]VG.F;"
    "GdUXY]VIoA[Qb?Eg?r/*iTEBHct  :iihZQwValxLxTbWZCy [Y+;YOXU=zM*l yjD5V9GcwGV]GNkE3t),G618S2+YXqA/Y"
    "L?glcF/-pEbaGv=/6Mk7:0lVQD=PGqE1DH[U-dX9ma9+x* 340/yzhc=IrV(smI7AS[x)iWK;.*z6-Aem;6Bbx U)I[UWOal"
    "g?A9KtP)3JNv6RHgoj+Z6keCLAqv40=2gcbc4ooBgn/GlT2Il]CBqy]2),UAjP,W,7QRnBpw6tnK!=YTz8(dv0NRPe+mtrqu"
    "P8O!z;G7nbg?iv*xa,7Z-1ZnL,?lyY88U,8GLJZx1rD3Xe!5qV1W1OFFj]Uf!M3FVC.zsX5u2g6TZ!eq7M(v5-MqH/yQNYj,"
    "*a8Ww7LdwoY[(le dpt+C0wE";

// Keystream of the hello and authentication messages: x(i) = 2 * x(i-1) + kScrambleQ mod 2^32.
constexpr uint32_t kScrambleQ = 0x6D2B;
// A refusal's first word: bytes 4..7 of the receiver's nonce read little-endian, XOR this mask.
constexpr uint32_t kRefusalMask = 0x5A3C96E1;

// The key of the empty passphrase. Its bytes 20..27 differ from bytes 0..7, so no non-empty
// passphrase can derive it.
constexpr uint8_t kEmptyPassphraseKey[32] = {
    0x42, 0x51, 0x8f, 0x3d, 0x65, 0xd5, 0xea, 0x9e, 0xff, 0xfa, 0x15, 0x2d, 0x3f, 0xd0, 0x2e, 0x58,
    0x71, 0xfc, 0xd4, 0xb1, 0x44, 0xe6, 0x87, 0x11, 0xac, 0xd4, 0x09, 0x1f, 0x98, 0xd4, 0x64, 0x99,
};

// A keyless reversible transform of a 16-byte header taken as four big-endian words W0..W3:
// output word j = rotate-left(W[source[j]], rotate[j]) XOR mask[j]. The mask belongs to the output
// word; the inverse XORs, rotates right and puts each word back. Three words move in a cycle
// (0 -> 1 -> 2 -> 0), the fourth keeps its place.
struct SHeaderTransform {
    uint8_t source[4];
    uint8_t rotate[4];
    uint32_t mask[4];
};

// The client's header scrambler on every connection it makes.
constexpr SHeaderTransform kClientHeaderTransform = {
    {2, 0, 1, 3}, {5, 11, 17, 23}, {0x9E3779B9, 0x7F4A7C15, 0x85EBCA6B, 0xC2B2AE35},
};
// The block transform of remote console ("%WJM") connections.
constexpr SHeaderTransform kConsoleBlockTransform = {
    {2, 0, 1, 3}, {9, 3, 26, 14}, {0x27D4EB2F, 0x165667B1, 0xD3A2646C, 0xFD7046C5},
};

constexpr uint32_t kMagicTXP = 0x25545850;   // "%TXP"
constexpr uint32_t kMagicZQW = 0x255A5157;   // "%ZQW"
constexpr uint32_t kMagicWJM = 0x25574A4D;   // "%WJM"

}  // namespace TransportConstants
