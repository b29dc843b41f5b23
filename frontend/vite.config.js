import { defineConfig } from "vite";
import vue from "@vitejs/plugin-vue";
import tailwindcss from "@tailwindcss/vite";

// The program embeds what this build writes: one document, one module script,
// one style sheet and the files they refer to, all under /assets with a
// content tag in their names. Nothing may load from anywhere else.
export default defineConfig({
  plugins: [vue(), tailwindcss()],
  base: "/",
  // The workspace address the sign-in screen offers: a setting of the build.
  define: {
    __DEFAULT_WORKSPACE__: JSON.stringify(process.env.CORVANTA_DEFAULT_WORKSPACE || "https://app.corvanta.com"),
  },
  build: {
    target: "safari16",
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["tests/**/*.test.js"],
    // The suite shares the machine with the rest of CTest's tests: a slow
    // moment must not pass for a hung test.
    testTimeout: 30000,
    hookTimeout: 30000,
    maxWorkers: 4,
  },
});
